// The thumbnail strip's tiles as the window knows them: the rows of the
// strip's model, with the current photo's live flags and request state, the
// previews made or applied in this session, the background type's backdrop
// and whether the service makes shadows.
#pragma once

#include "src/document/thumbnail_source.h"

class MainWindow;

namespace vel
{
class thumbnail_model;

class window_thumbnail_source : public thumbnail_source
{
public:
    window_thumbnail_source(const MainWindow& window, const thumbnail_model& model);

    int tile_count() const override;
    thumbnail_tile tile(int row) const override;
    QBrush preview_backdrop() const override;
    bool shows_shadows() const override;

private:
    const MainWindow& window;
    const thumbnail_model& model;
};
}  // namespace vel
