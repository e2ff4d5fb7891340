// Whether a file holds something as it is now, kept as a count of changes
// and the count the file last held. Every change advances the count; a
// write marks the count it took when it began, so a change made while the
// write went on stays unsaved, and a read (or edits let go) marks the count
// now. A value changed and changed back is still a change: nothing compares
// values. The editing state counts the changes of the values, the photo
// document (photo_document.h) those of the planes and the geometry, each in
// its own operations; the document marks both for the side file.
#pragma once

namespace vel
{
class change_count
{
public:
    bool changed() const { return changes != changes_stored; }
    void note() { ++changes; }
    // The file holds everything as it is now.
    void stored() { changes_stored = changes; }
    // A write takes count() when it begins and hands it to stored_at once
    // it has written.
    unsigned long long count() const { return changes; }
    void stored_at(unsigned long long taken) { changes_stored = taken; }
    // Taken as unsaved or not whatever came since: a step that keeps the
    // outgoing photo's state, edits kept aside taken up.
    void take_as_changed(bool unsaved)
    {
        if (!unsaved)
            stored();
        else if (!changed())
            note();
    }

private:
    unsigned long long changes = 0;
    unsigned long long changes_stored = 0;
};
}  // namespace vel
