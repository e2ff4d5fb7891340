// What most keepers ask of the window alike: the pipeline holding the
// photo, the other keepers they work with and the settings store. Their
// hosts derive from it virtually, so that the window answers these calls
// once for all of them.
#pragma once

#include <QString>

class QSettings;
class QVariant;

namespace vel
{
class mask_pipeline;
class operation_guard;
class output_saver;
class side_file_keeper;

class keeper_access
{
public:
    virtual ~keeper_access();

    // The pipeline holding the photo, the background and their planes.
    virtual mask_pipeline& photo_pipeline() = 0;
    // The guard every load and save asks first.
    virtual operation_guard& long_operations() = 0;
    // The current photo's side file and the edits not yet in it.
    virtual side_file_keeper& brush_keeper() = 0;
    // Saving the output and what a folder run collects.
    virtual output_saver& output_keeper() = 0;
    virtual QSettings& settings_store() = 0;
    // The stored value of a key of the settings table, or its default.
    virtual QVariant stored_setting(const QString& key) = 0;
    // Writes the key when its stored value differs; true when it wrote it.
    virtual bool store_setting(const QString& key, const QVariant& value) = 0;
};
}  // namespace vel
