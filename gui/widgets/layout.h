// Where the three windows go: the first-start layout and keeping a
// remembered place on the screen. Plain arithmetic, no toolkit.
#pragma once

// x, y: the frame's top-left corner (where the window is moved to); width,
// height: the window's inside, its frame excluded.
struct WindowRect {
  int x, y, width, height;
};

// Room the window manager's frame takes around a window's inside.
struct FrameRoom {
  int left, right, top, bottom;
};

// The main window, the tree view and the map side by side across a screen
// of width x height: the main window as wide as mainWidth (what its tabs
// need) or a fifth of the screen, the tree view two fifths of the rest and
// the map the remainder; no two frames overlap.
void FirstStartLayout(int width, int height, int mainWidth, const FrameRoom& frame,
                      WindowRect& mainRect, WindowRect& treeRect, WindowRect& mapRect);
// A remembered place whose inside lies on a screen of width x height is
// kept; another is moved and shrunk so that the whole window, frame
// included, lies on it.
WindowRect KeepOnScreen(WindowRect rect, int width, int height, const FrameRoom& frame);
