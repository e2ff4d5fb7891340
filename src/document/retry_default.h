// The default button of a box that offers Retry. Enter takes Retry only where
// trying again can succeed (a file gone or unreadable, a write that failed)
// and only on the first box: once a retry has failed again, Enter takes
// Cancel, so that a person pressing Enter never goes round the same boxes for
// ever. The failure the user chose (a file they would not have replaced)
// never defaults to Retry: trying again only asks them again.
#pragma once

#include <QMessageBox>

namespace vel
{
inline QMessageBox::StandardButton retry_default(bool retry_can_succeed, int failed_retries)
{
    return retry_can_succeed && failed_retries == 0 ? QMessageBox::Retry : QMessageBox::Cancel;
}
}  // namespace vel
