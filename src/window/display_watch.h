// The X server the window is on, watched beside Qt's own connection to it.
// Qt's X11 platform ends the program (status 1) the moment it sees that its
// connection broke (a crashed desktop, a dropped forwarded connection), and
// the window's thread waits without limit for an X server that stopped
// answering (a hung remote display), so that a stop is never served. Neither
// may take the unsaved edits along: the watch writes them to the side file,
// or keeps them aside, as a stop does, on a thread of its own while the
// window's thread is held, and ends the program with a stop's status.
#pragma once

#include <functional>

namespace vel
{
// How long the window's thread may go without turning its event loop after
// a stop signal before the watch asks whether the X server still answers.
constexpr int stop_grace_seconds = 4;

// Starts the watch of the application's X display (nothing on another
// platform). keep_edits does with the window's unsaved edits what its close
// at a stop does, asking nobody and turning no event loop (it runs on
// another thread while the window's is held), and returns the exit status.
void watch_display(std::function<int()> keep_edits);

// The window is about to go: the edits are no longer the watch's to keep. A
// display that stops answering after a stop still ends the program, with the
// status its edits call for. Waits for a keep under way (which ends the
// program).
void display_watch_window_gone();

// A stop signal arrived; safe in a signal handler. While the window's
// thread turns no event loop and the X server does not answer, the program
// ends stop_grace_seconds and a few more after it.
void display_watch_note_stop();

// True when the connection to the application's X display broke (the
// server is gone); false on another platform.
bool display_connection_broken();
}  // namespace vel
