// SVG picture of a tree in the pixels its layout gave it (layout.h), bare or
// with the marks of the reconstruction now set and the Bremer values.
#include "analysis/search.h"
#include "core/biogeo.h"
#include "output/out.h"

// Walks a laid-out tree from its root and turns it into line, text and mark elements gathered in
// one GString, which SaveText writes and frees. WriteSVGFile steers the walk, the small Append
// helpers format single shapes, and AppendVicarianceMark chooses the mark for a disjunction.
// Positions are read from the nodes as they stand, so the layout must have run before. Marks come
// from the reconstruction the nodes hold at that moment.
static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

static void AppendLine(GString* text, int x1, int y1, int x2, int y2) {
  g_string_append_printf(text, "\n\t\t<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" />", x1, y1, x2, y2);
}

// The enclosing group strokes with width 1, which would outline the letters too, so the text sets
// its own stroke to 0.
static void AppendText(GString* text, int x, int y, const gchar* value) {
  g_string_append_printf(text, "\n\t\t<text x=\"%d\" y=\"%d\" stroke-width=\"0\">", x, y);
  AppendQuoted(text, value, QUOTE_XML);
  g_string_append(text, "</text>");
}

// The corner lies 2 up and 2 left of the point: a mark at x 10 spans 8 to 13.
static void AppendSquare(GString* text, int x, int y, const char* fill) {
  g_string_append_printf(text,
                         "\n\t\t<rect x=\"%d\" y=\"%d\" width=\"5\" height=\"5\" fill=\"%s\" "
                         "stroke=\"black\" />",
                         x - 2, y - 2, fill);
}

static void AppendCircle(GString* text, int x, int y) {
  g_string_append_printf(text, "\n\t\t<circle cx=\"%d\" cy=\"%d\" r=\"2\" fill=\"white\" stroke=\"black\" />",
                         x, y);
}

// The disjunction mark: removed, partially removed below, time-lagged, plain.
static void AppendVicarianceMark(GString* text, const Recons* rec, int x, int y) {
  // The first match wins, so a removed disjunction stays a plain white square even when
  // partialChild is set as well.
  if (rec->flags & REC_REMOVED) {
    AppendSquare(text, x, y, "white");
  } else if (rec->partialChild) {
    AppendSquare(text, x, y, "white");
    AppendLine(text, x - 2, y - 2, x + 3, y + 3);
  } else if (rec->flags & REC_TIME_LAG) {
    AppendSquare(text, x, y, "darkgrey");
  } else {
    AppendSquare(text, x, y, "black");
  }
}

gboolean WriteSVGFile(const gchar* path, Tree* tree, int mode) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  const bool marks = mode & 1, bremer = mode & 2;
  GString* text = g_string_sized_new(80 * (tree->nodes->len + 1) + 512);
  g_string_append(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // The margin is added in long: a layout may be as wide as an int holds.
  g_string_append_printf(text, "\n<svg width=\"%ld\" height=\"%d\" xmlns=\"http://www.w3.org/2000/svg\">",
                         static_cast<long>(tree->viewWidth) + 100, tree->viewHeight);
  g_string_append(text, "\n\t<desc>Tree ");
  AppendQuoted(text, tree->name, QUOTE_XML);
  g_string_append(text, "</desc>");
  g_string_append(text,
                  "\n\t<g stroke-width=\"1\" stroke=\"black\" stroke-linecap=\"round\" "
                  "font-family=\"Verdana\" font-size=\"10\">");
  for (GNode* gnode = tree->root; gnode;) {
    UpdateOnCalculus();
    Node* node = NodeOf(gnode);
    const int x = node->screenX, y = node->screenY;
    if (node->name) {
      g_string_append(text, "\n\t\t<!-- Node: ");
      AppendQuoted(text, node->name, QUOTE_XML_COMMENT);
      g_string_append(text, " -->");
    } else {
      g_string_append(text, "\n\t\t<!-- Node -->");
    }
    AppendLine(text, x, y, gnode->parent ? NodeOf(gnode->parent)->screenX : x - 2, y);
    // Null when marks are off, so the tests on rec below also serve as the switch. Bremer values
    // are drawn inside the disjunction branch, so mode 2 without mode 1 adds nothing.
    const Recons* rec = marks ? node->rec : nullptr;
    if (!gnode->children) {
      if (node->name) {
        AppendText(text, x + 5, y + 5, node->name);
        if (rec && (rec->flags & REC_REMOVED)) AppendCircle(text, x, y);
      }
    } else {
      // The children's horizontal lines end at this same x, so the bar joins them to the node.
      AppendLine(text, x, node->screenFirstY, x, node->screenLastY);
      if (rec && (rec->flags & REC_VICARIANCE)) {
        AppendVicarianceMark(text, rec, x, y);
        if (bremer) {
          // The string is owned here and can be freed once AppendText has copied it.
          gchar* support = NodeSupportText(tree, node);
          AppendText(text, x + 5, y + 5, support);
          g_free(support);
        }
      } else if (rec && (rec->flags & REC_REMOVED)) {
        AppendCircle(text, x, y);
      }
    }
    GNode* next = GetNextNode(gnode);
    // The walk may end on null or by coming round to the root; without the second test the tree
    // would be drawn again.
    gnode = next == tree->root ? nullptr : next;
  }
  g_string_append(text, "\n\t</g>\n</svg>\n");
  return SaveText(path, text);
}
