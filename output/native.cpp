// The native data file writers: every tree with its records, or only the part
// of each tree that leads to records. The reader is input/parser.cpp.
#include <cstring>

#include "core/biogeo.h"
#include "output/out.h"

static const gchar kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// "<open>text</close>" after the given indentation, only when text is set.
static void AppendElement(GString* text, const gchar* indent, const gchar* tag, const gchar* value) {
  if (!value) return;
  g_string_append_printf(text, "\n%s<%s>", indent, tag);
  AppendQuoted(text, value, QUOTE_NATIVE);
  g_string_append_printf(text, "</%s>", tag);
}

// One record; indent is the SpecimenInfo element's ("\t\t" in the full file).
static void AppendSpecimen(GString* text, const GeoRef* geo, const gchar* indent) {
  UpdateOnCalculus();
  gchar* inner = g_strconcat(indent, "\t", nullptr);
  gchar* innermost = g_strconcat(indent, "\t\t", nullptr);
  g_string_append_printf(text, "\n%s<SpecimenInfo>", indent);
  AppendElement(text, inner, "name", geo->name);
  AppendElement(text, inner, "collection", geo->collection);
  AppendElement(text, inner, "catalogCode", geo->catalogCode);
  AppendElement(text, inner, "url", geo->url);
  AppendElement(text, inner, "reference", geo->reference);
  AppendElement(text, inner, "identifiedBy", geo->identifiedBy);
  AppendElement(text, inner, "collectionDate", geo->collectionDate);
  AppendElement(text, inner, "collector", geo->collector);
  g_string_append_printf(text, "\n%s<Point>\n%s<coordinates>", inner, innermost);
  AppendReal(text, "%.6f", geo->lon);
  g_string_append_c(text, ',');
  AppendReal(text, "%.6f", geo->lat);
  g_string_append_printf(text, "</coordinates>\n%s</Point>\n%s</SpecimenInfo>", inner, indent);
  g_free(inner);
  g_free(innermost);
}

// A terminal's synonyms but its current name, then its records.
static void AppendTerminalData(GString* text, const Term* term, const gchar* indent,
                               const gchar* recordIndent) {
  if (!term) return;
  for (GList* s = term->synonyms; s; s = s->next) {
    const gchar* synonym = static_cast<const gchar*>(s->data);
    if (synonym == term->name || (term->name && strcmp(synonym, term->name) == 0)) continue;
    AppendElement(text, indent, "synonym", synonym);
  }
  for (GList* l = term->firstGeo; l; l = l->next) {
    const GeoRef* geo = static_cast<const GeoRef*>(l->data);
    if (geo->termLink != term->link) break;
    AppendSpecimen(text, geo, recordIndent);
  }
}

// Node elements nest like the tree, each indented by one tab whatever its
// depth. A walk, not recursion: trees of any depth are written.
static void AppendNodes(GString* text, GNode* top) {
  GNode* gnode = top;
  while (gnode) {
    UpdateOnCalculus();
    const Node* node = static_cast<const Node*>(gnode->data);
    g_string_append_printf(text, "\n\t<Node id=\"%ld\">", static_cast<long>(node->id));
    AppendElement(text, "\t\t", "name", node->name);
    if (node->age > 0 && node->age != kUnknownAge)
      g_string_append_printf(text, "\n\t\t<age>%ld</age>", static_cast<long>(node->age));
    if (gnode->children) {
      gnode = gnode->children;
      continue;
    }
    AppendTerminalData(text, node->term, "\t\t", "\t\t");
    // Close the terminal and every ancestor whose last child it ends.
    for (;;) {
      g_string_append(text, "\n\t</Node>");
      if (gnode == top) {
        gnode = nullptr;
        break;
      }
      if (gnode->next) {
        gnode = gnode->next;
        break;
      }
      gnode = gnode->parent;
    }
  }
}

// Room for a whole file: about 85 bytes a terminal and 65 a record.
static GString* StartDataText() {
  GString* text = g_string_sized_new(static_cast<gsize>(numSpp) * 85 + static_cast<gsize>(numGeoRefs) * 65 + 64);
  g_string_append(text, kDeclaration);
  g_string_append(text, "\n\n<Nef>");
  return text;
}

gboolean WriteXMLFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = StartDataText();
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    g_string_append(text, "\n<Tree>");
    AppendElement(text, "\t", "name", tree->name);
    if (tree->root) AppendNodes(text, tree->root);
    g_string_append(text, "\n</Tree>");
  }
  g_string_append(text, "\n\n</Nef>\n");
  return SaveText(path, text);
}

// An internal node is written when records reach more than one of its
// children; one through which records reach only one child vanishes, and
// that child takes its place.
static bool IsWrittenWithData(GNode* gnode) {
  const int here = static_cast<const Node*>(gnode->data)->numTermsWithGeo;
  for (GNode* child = gnode->children; child; child = child->next) {
    int below = static_cast<const Node*>(child->data)->numTermsWithGeo;
    if (below > 0 && below != here) return true;
  }
  return false;
}

void WriteNodeWithData(GNode* top, GString* text) {
  g_return_if_fail(top != nullptr && text != nullptr);
  GNode* gnode = top;
  while (gnode) {
    UpdateOnCalculus();
    const Node* node = static_cast<const Node*>(gnode->data);
    if (node->numTermsWithGeo > 0 && gnode->children) {
      if (IsWrittenWithData(gnode)) {
        g_string_append_printf(text, "\n<Node id=\"%ld\">", static_cast<long>(node->id));
        AppendElement(text, "\t", "name", node->name);
      }
      gnode = gnode->children;
      continue;
    }
    if (node->numTermsWithGeo > 0) {
      g_string_append_printf(text, "\n<Node id=\"%ld\">", static_cast<long>(node->id));
      AppendElement(text, "\t", "name", node->name);
      AppendTerminalData(text, node->term, "\t", "\t");
      g_string_append(text, "\n</Node>");
    }
    // On to the next sibling, closing the ancestors whose last child this was.
    for (;;) {
      if (gnode == top) {
        gnode = nullptr;
        break;
      }
      if (gnode->next) {
        gnode = gnode->next;
        break;
      }
      gnode = gnode->parent;
      if (IsWrittenWithData(gnode)) g_string_append(text, "\n</Node>");
    }
  }
}

gboolean WriteXMLWithData(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = StartDataText();
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    g_string_append_c(text, '\n');
    if (tree->root) WriteNodeWithData(tree->root, text);
  }
  g_string_append(text, "\n\n</Nef>\n");
  return SaveText(path, text);
}
