// Shared by the in-process GUI tests: the three windows are built once per
// program, as start-up builds them; modal dialogs are answered from a timeout.
#pragma once

#include <gtk/gtk.h>

#include <functional>

// Runs the toolkit until nothing is pending (the real pump, not the throttled one).
void DrainEvents();

// The first visible top-level window of the given type that is none of the
// three main windows, or NULL.
GtkWidget* FindDialog(GType type);

// From a timeout, waits until a dialog of the given type is shown and hands it
// to answer, which must respond to it. A dialog that does not show up within
// five seconds fails the test, and every extra window is destroyed so that a
// modal run still returns.
void AnswerDialog(GType type, std::function<void(GtkWidget*)> answer);
