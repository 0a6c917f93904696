// The tree's vector PDF: the branches, names and marks the SVG writer
// (output/svg.cpp) gives, in the same places, drawn with cairo and Pango.
#include "treeview/figure.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include "analysis/search.h"
#include "core/link.h"
#include "map/figure.h"
#include "output/out.h"

namespace {

// Builds the one-page PDF in memory and hands the bytes to SaveFigureBytes, which gets the path.
// WriteTreePDF sets up one cairo context and one Pango layout, then walks the nodes from the root
// with GetNextNode, taking positions from their stored screen pixels, so the tree must have been
// laid out first. Painter draws through that shared context and relies on the source colour being
// black between its calls.
Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

struct Painter {
  cairo_t* cr;
  PangoLayout* layout;

  void Line(double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
  }
  // As SVG text: (x, y) is the start of the baseline.
  void Text(double x, double y, const gchar* text) {
    pango_layout_set_text(layout, text, -1);
    // Pango measures from the layout's top in units of 1/PANGO_SCALE, so the baseline is converted
    // and subtracted to turn a baseline position into a top-left corner.
    double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    cairo_move_to(cr, x, y - baseline);
    pango_cairo_show_layout(cr, layout);
  }
  void Square(double x, double y, double grey) {
    cairo_rectangle(cr, x - 2, y - 2, 5, 5);
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_fill_preserve(cr);
    // Black is set again for the outline and also for whatever Line or Text draws next.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
  }
  void Circle(double x, double y) {
    // Without a new sub-path cairo would join the arc to a current point with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, 2, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
  }
  // The disjunction mark: removed, partially removed below, time-lagged, plain.
  void VicarianceMark(const Recons* rec, int x, int y) {
    // The order decides: a removed disjunction that also has a partialChild is drawn as removed,
    // without the diagonal.
    if (rec->flags & REC_REMOVED) {
      Square(x, y, 1);
    } else if (rec->partialChild) {
      Square(x, y, 1);
      Line(x - 2, y - 2, x + 3, y + 3);
    } else if (rec->flags & REC_TIME_LAG) {
      Square(x, y, 0.66);
    } else {
      Square(x, y, 0);
    }
  }
};

}  // namespace

gboolean WriteTreePDF(const gchar* path, Tree* tree, int mode, double width, double height) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  const bool marks = mode & 1, bremer = mode & 2;
  double treeWidth = tree->viewWidth + 100.0, treeHeight = MAX(tree->viewHeight, 1);
  // One missing measure replaces both, so a width given without a height is dropped too.
  if (width <= 0 || height <= 0) {
    width = treeWidth;
    height = treeHeight;
  }
  GString* bytes = g_string_new(nullptr);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendFigureBytes, bytes, width, height);
  cairo_t* cr = cairo_create(surface);
  // The smaller ratio keeps the picture whole: a 400 x 200 tree on an 800 x 300 page gives min(2,
  // 1.5) = 1.5.
  double scale = MIN(width / treeWidth, height / treeHeight);
  cairo_scale(cr, scale, scale);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgb(cr, 0, 0, 0);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Verdana");
  pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  Painter paint{cr, layout};
  for (GNode* gnode = tree->root; gnode;) {
    UpdateOnCalculus();
    Node* node = NodeOf(gnode);
    const int x = node->screenX, y = node->screenY;
    // The root has no parent to reach, so it gets a stub 2 units long.
    paint.Line(x, y, gnode->parent ? NodeOf(gnode->parent)->screenX : x - 2, y);
    const Recons* rec = marks ? node->rec : nullptr;
    if (!gnode->children) {
      if (node->name) {
        paint.Text(x + 5, y + 5, node->name);
        if (rec && (rec->flags & REC_REMOVED)) paint.Circle(x, y);
      }
    } else {
      paint.Line(x, node->screenFirstY, x, node->screenLastY);
      if (rec && (rec->flags & REC_VICARIANCE)) {
        paint.VicarianceMark(rec, x, y);
        if (bremer) {
          gchar* support = NodeSupportText(tree, node);
          paint.Text(x + 5, y + 5, support);
          g_free(support);
        }
      } else if (rec && (rec->flags & REC_REMOVED)) {
        paint.Circle(x, y);
      }
    }
    GNode* next = GetNextNode(gnode);
    // Coming back to the root means the walk is complete; going on would draw the tree again.
    gnode = next == tree->root ? nullptr : next;
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF into bytes, so the status and the bytes are read after
  // it.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return SaveFigureBytes(path, bytes, status);
}
