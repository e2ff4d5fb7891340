// The window's answer to what its keepers ask of it alike; every adapter of
// a keeper's host takes it as its base, so that these calls are answered once.
#pragma once

#include "src/document/keeper_access.h"

class MainWindow;

namespace vel
{
class keeper_access_hosting : public virtual keeper_access
{
public:
    explicit keeper_access_hosting(MainWindow& window) : window(window) {}

    mask_pipeline& photo_pipeline() override;
    operation_guard& long_operations() override;
    side_file_keeper& brush_keeper() override;
    output_saver& output_keeper() override;
    QSettings& settings_store() override;
    QVariant stored_setting(const QString& key) override;
    bool store_setting(const QString& key, const QVariant& value) override;

protected:
    MainWindow& window;
};
}  // namespace vel
