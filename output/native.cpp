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

// Node elements nest like the tree, each indented by one tab whatever its depth.
static void AppendNode(GString* text, GNode* gnode) {
  UpdateOnCalculus();
  const Node* node = static_cast<const Node*>(gnode->data);
  g_string_append_printf(text, "\n\t<Node id=\"%ld\">", static_cast<long>(node->id));
  AppendElement(text, "\t\t", "name", node->name);
  if (node->age > 0 && node->age != kUnknownAge)
    g_string_append_printf(text, "\n\t\t<age>%ld</age>", static_cast<long>(node->age));
  if (gnode->children) {
    for (GNode* child = gnode->children; child; child = child->next) AppendNode(text, child);
  } else {
    AppendTerminalData(text, node->term, "\t\t", "\t\t");
  }
  g_string_append(text, "\n\t</Node>");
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
    if (tree->root) AppendNode(text, tree->root);
    g_string_append(text, "\n</Tree>");
  }
  g_string_append(text, "\n\n</Nef>\n");
  return SaveText(path, text);
}

void WriteNodeWithData(GNode* gnode, GString* text) {
  g_return_if_fail(gnode != nullptr && text != nullptr);
  UpdateOnCalculus();
  const Node* node = static_cast<const Node*>(gnode->data);
  if (node->numTermsWithGeo == 0) return;
  if (!gnode->children) {
    g_string_append_printf(text, "\n<Node id=\"%ld\">", static_cast<long>(node->id));
    AppendElement(text, "\t", "name", node->name);
    AppendTerminalData(text, node->term, "\t", "\t");
    g_string_append(text, "\n</Node>");
    return;
  }
  // A node through which records reach only one child vanishes: that child
  // takes its place.
  gboolean split = FALSE;
  for (GNode* child = gnode->children; child; child = child->next) {
    int below = static_cast<const Node*>(child->data)->numTermsWithGeo;
    if (below > 0 && below != node->numTermsWithGeo) split = TRUE;
  }
  if (split) {
    g_string_append_printf(text, "\n<Node id=\"%ld\">", static_cast<long>(node->id));
    AppendElement(text, "\t", "name", node->name);
  }
  for (GNode* child = gnode->children; child; child = child->next) WriteNodeWithData(child, text);
  if (split) g_string_append(text, "\n</Node>");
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
