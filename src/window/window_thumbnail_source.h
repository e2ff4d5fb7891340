// The thumbnail strip's tiles as the window knows them: the rows of the
// strip's model, with the current photo's live flags and request state, the
// previews made or applied in this session, the background type's backdrop
// and whether the service makes shadows.
#pragma once

#include "src/document/thumbnail_source.h"

namespace vel
{
class editing_state;
class mask_pipeline;
class thumbnail_model;
class view_keeper;

class window_thumbnail_source : public thumbnail_source
{
public:
    window_thumbnail_source(const editing_state& editing, const mask_pipeline& pipeline, const view_keeper& viewing,
                            const thumbnail_model& model);

    int tile_count() const override;
    thumbnail_tile tile(int row) const override;
    QBrush preview_backdrop() const override;
    bool shows_shadows() const override;

private:
    const editing_state& editing;
    const mask_pipeline& pipeline;
    const view_keeper& viewing;
    const thumbnail_model& model;
};
}  // namespace vel
