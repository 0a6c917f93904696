// The windows' first-start layout and the check that keeps them on screen.
#include "gui/widgets/layout.h"

#include <algorithm>

void FirstStartLayout(int width, int height, int mainWidth, const FrameRoom& frame,
                      WindowRect& mainRect, WindowRect& treeRect, WindowRect& mapRect) {
  const int frameWidth = frame.left + frame.right;
  const int inside = std::max(1, height - frame.top - frame.bottom);
  const int main = std::max(mainWidth, width / 5);
  mainRect = {0, 0, main, inside};
  const int rest = std::max(2, width - 3 * frameWidth - main);
  const int tree = rest * 2 / 5;
  treeRect = {main + frameWidth, 0, tree, inside};
  mapRect = {treeRect.x + tree + frameWidth, 0, rest - tree, inside};
}

WindowRect KeepOnScreen(WindowRect rect, int width, int height, const FrameRoom& frame) {
  // A place the window manager itself gave is kept: the frame is only a
  // guess here, and a wrong guess would push windows onto their neighbours.
  if (rect.x >= 0 && rect.y >= 0 && rect.width >= 1 && rect.height >= 1 && rect.x + rect.width <= width &&
      rect.y + rect.height <= height)
    return rect;
  const int maxWidth = std::max(1, width - frame.left - frame.right);
  const int maxHeight = std::max(1, height - frame.top - frame.bottom);
  rect.width = std::clamp(rect.width, 1, maxWidth);
  rect.height = std::clamp(rect.height, 1, maxHeight);
  rect.x = std::clamp(rect.x, 0, width - frame.left - frame.right - rect.width);
  rect.y = std::clamp(rect.y, 0, height - frame.top - frame.bottom - rect.height);
  return rect;
}
