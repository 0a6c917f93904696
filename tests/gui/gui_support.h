// Shared by the in-process GUI tests: the three windows are built once per
// program, as start-up builds them; modal dialogs are answered from a timeout.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <ostream>
#include <string>

// A pixel read back from what a window painted.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool White() const { return r == 255 && g == 255 && b == 255; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kBlue{0, 0, 255}, kRed{255, 0, 0},
    kGreen{0, 255, 0};

// A window's backing pixmap as it last painted it. A subclass drains the
// events first (a resize may replace the pixmap), then takes it.
class PixmapShot {
 public:
  PixmapShot(const PixmapShot&) = delete;
  PixmapShot& operator=(const PixmapShot&) = delete;
  ~PixmapShot();
  Rgb At(int x, int y) const;
  // Keeps the picture as a test artefact.
  void Save(const char* name) const;
  GdkPixbuf* pixbuf = nullptr;

 protected:
  PixmapShot() = default;
  void Take(GdkPixmap* pixmap, GtkWidget* widget, int width, int height);
};

// Where start-up put one of the three windows and how large (its origin and
// size on the X server), recorded before the first test ran: tests move and
// resize the windows, and each test ends by putting them back there.
struct WindowPlace {
  int x, y, width, height;
};
WindowPlace StartPlace(gpointer window);

// Runs the toolkit until nothing is pending (the real pump, not the throttled one).
void DrainEvents();
// Runs the toolkit, sleeping until something happens, until done() holds.
// Waits for what the program does, never for a time: only a fault makes it
// give up (after a minute), failing the test with what it waited for.
bool RunUntil(const std::function<bool()>& done, const char* what);
// Runs the toolkit until no window but the three main ones is shown. A
// progress window closes at its timer's tick after its task returned; left
// open, a modal one would hold the grab and swallow the next test's input.
void SettleWindows();
// Sends a pointer event to a drawing area as the X server would, then drains
// events: motion, button presses and releases at (x, y) with the modifier
// state, or a scroll (button holds its direction).
void SendPointerTo(GtkWidget* area, GdkEventType type, double x, double y, guint state,
                   guint button = 0);

// The first visible top-level window of the given type that is none of the
// three main windows, or NULL.
GtkWidget* FindDialog(GType type);

// From a timeout, waits until a dialog of the given type is shown and hands it
// to answer, which must respond to it. A dialog that does not show up within
// five seconds fails the test, and every extra window is destroyed so that a
// modal run still returns.
void AnswerDialog(GType type, std::function<void(GtkWidget*)> answer);

// Answers the next file chooser with path (under the filter of that name when
// given) and accepts it, once the chooser reports that name as chosen (it
// settles a folder before it selects a file).
void AnswerChooser(const std::string& path, const char* filterName = nullptr);
// The same, with prepare(chooser) run first (to choose a filter, set the
// extra widget, read what is offered).
void AnswerChooserWith(const std::string& path, const std::function<void(GtkWidget*)>& prepare);
// Chooses the chooser's filter at index.
void ChooseFilterAt(GtkWidget* chooser, int index);
// Closes a top-level window the way the window manager's close button does:
// a delete event that, unhandled, destroys the window.
void CloseFromWindowManager(GtkWidget* window);

// Answers the next question box with response; its text goes to *text when given.
void AnswerQuestion(GtkResponseType response, std::string* text = nullptr);

// The first visible top-level window with that title, or NULL.
GtkWidget* FindWindowTitled(const char* title);

// The menu item of the main window's menus with that mnemonic label
// ("_Open..."), or NULL.
GtkWidget* FindMenuItem(const char* label);

// The whole text of the main window's log.
std::string LogText();

// Depth first over a widget tree, submenus included: the first widget that
// matches, or NULL.
GtkWidget* FindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);
