// A panel keeps its widgets to itself. Where a test must act on a widget
// itself (a click, typed text, what it shows), it reaches it through the
// panel's specialisation of this template, which the panel befriends and the
// tests define (tests/support/panel_widgets.h): one accessor per widget that
// names the member, so a renamed member fails to compile. The program defines
// none.
#pragma once

namespace vel
{
template <typename Panel>
struct panel_widgets;
}  // namespace vel
