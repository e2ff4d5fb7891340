// The account of the remote machine-learning service: the account token and
// the second account identifier it asks for with every order. The user sets
// them in the environment (VELTRIM_ACCOUNT_TOKEN, VELTRIM_ACCOUNT_ID), which
// wins when set, or in the "ml" object of veltrim.json ("account_token",
// "account_id"). They are read afresh at each use, so that an edited file
// counts from the next order on, and they are never logged nor written to
// the settings store.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class MLServiceInterface;

namespace vel
{
// The value from the environment variable when it is set and not empty, else
// the string under the key in the "ml" object of the first readable
// configuration among sources; no value when neither has one.
std::optional<QString> service_account_value(const char* environment_name, const QString& config_key,
                                             const QStringList& sources);

// Gives a remote service client its account, read from the configuration
// sources; other clients are left as they are.
void give_service_account(MLServiceInterface* client, const QStringList& sources);
}  // namespace vel
