/*
 * Holds what the service clients share: the table of order codes per process, the availability
 * checks over it and the defaults of the optional virtual methods. The constructor fills the table
 * once, and each entry then asks the client passed to it about its codes. Clients keep their
 * per-order object on the handle through two static helpers.
 */
#include "ml/ml_service_interface.h"

#include <QMetaEnum>

MLServiceInterface::MLServiceInterface(QObject* parent) : QObject(parent)
{
    using code = enums::StableOrderCode;
    using process = enums::MLProcess;
    const auto add = [this](process key, QSet<code> sd, QSet<code> hd) {
        ProcessEntry entry;
        entry.sd_codes = std::move(sd);
        entry.hd_codes = std::move(hd);
        entry.has_hd = !entry.hd_codes.isEmpty();
        process_table.insert(key, entry);
    };
    add(process::CarBackgroundRemoval, {code::Car_BackgroundRemoval_Studio_SD}, {code::Car_BackgroundRemoval_Studio_HD});
    // Car_ShadowGen sits in the SD set, and the HD check covers that set too, so without the
    // shadow network this process is available in neither mode.
    add(process::CarBackgroundRemovalWithShadowGen, {code::Car_BackgroundRemoval_Studio_SD, code::Car_ShadowGen},
        {code::Car_BackgroundRemoval_Studio_HD});
    // One network serves the person process in both modes.
    add(process::TavioBackgroundRemoval, {code::Tavio_BackgroundRemoval}, {code::Tavio_BackgroundRemoval});
    add(process::GenericBackgroundRemoval, {code::Generic_Background_Removal_SD}, {code::Generic_Background_Removal_HD});
    add(process::FashionBackgroundRemoval, {code::Fashion_Background_Removal_SD}, {code::Fashion_Background_Removal_HD});
}

QString MLServiceInterface::orderCodeName(enums::StableOrderCode code)
{
    static const QMetaEnum enumerator = QMetaEnum::fromType<enums::StableOrderCode>();
    const char* key = enumerator.valueToKey(static_cast<int>(code));
    return key ? QString::fromLatin1(key) : QString();
}

QWidget* MLServiceInterface::createStatusWidget(QWidget*)
{
    return nullptr;
}

QString MLServiceInterface::whyNoOrder() const
{
    return QString();
}

void MLServiceInterface::refreshAvailableServices() {}

// Friendship is not inherited: the handle lets in this base class alone, so derived clients need
// these helpers to reach private_data.
void MLServiceInterface::setHandlePrivateData(MLServiceHandle* handle, QObject* data)
{
    handle->private_data = data;
}

QObject* MLServiceInterface::handlePrivateData(MLServiceHandle* handle)
{
    return handle->private_data;
}

bool MLServiceInterface::ProcessEntry::isHdAvailable(const MLServiceInterface* service) const
{
    if (!service || !has_hd)
        return false;
    // An HD task runs the complete SD pass before its HD steps, hence the SD codes are required
    // here as well.
    for (const auto code : sd_codes)
        if (!service->isOrderCodeAvailable(code))
            return false;
    for (const auto code : hd_codes)
        if (!service->isOrderCodeAvailable(code))
            return false;
    return true;
}

bool MLServiceInterface::ProcessEntry::isSdAvailable(const MLServiceInterface* service) const
{
    if (!service)
        return false;
    for (const auto code : sd_codes)
        if (!service->isOrderCodeAvailable(code))
            return false;
    return true;
}
