// The map's drawing options kept between runs (see places.cpp in gui/widgets).
#include "map/mapwin.h"

namespace {

struct Option {
  const gchar* key;
  GtkWidget* MapWindowData::*item;
};

// Cells, removed records and barriers wait for a grid: they start off at every start.
const Option kOptions[] = {
    {"scaled-records", &MapWindowData::scaledItem},
    {"all-records", &MapWindowData::allRecordsItem},
    {"legend", &MapWindowData::legendItem},
    {"scale-bar", &MapWindowData::scaleBarItem},
    {"barriers-on-ancestors", &MapWindowData::ancestorsItem},
    {"common-barriers", &MapWindowData::commonItem},
    {"voronoi", &MapWindowData::voronoiItem},
    {"delaunay", &MapWindowData::delaunayItem},
    {"mid-triangles", &MapWindowData::midTriItem},
    {"world-coastlines", &MapWindowData::coastItem},
    {"country-borders", &MapWindowData::bordersItem},
    {"land-fill", &MapWindowData::landFillItem},
};

}  // namespace

void SaveMapOptions(GKeyFile* keys, const gchar* group) {
  for (const Option& o : kOptions)
    if (mWinData.*o.item) g_key_file_set_boolean(keys, group, o.key, IsTicked(mWinData.*o.item));
  g_key_file_set_integer(keys, group, "record-radius", mWinData.recordRadius);
}

void LoadMapOptions(GKeyFile* keys, const gchar* group) {
  for (const Option& o : kOptions) {
    GError* error = nullptr;
    gboolean on = g_key_file_get_boolean(keys, group, o.key, &error);
    if (error) {
      g_clear_error(&error);
      continue;
    }
    // A radio item is only ever switched on; its group switches the others off.
    if (mWinData.*o.item && (on || !GTK_IS_RADIO_MENU_ITEM(mWinData.*o.item)))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.*o.item), on);
  }
  GError* error = nullptr;
  int radius = g_key_file_get_integer(keys, group, "record-radius", &error);
  if (!error && radius >= 0 && radius <= 1000) mWinData.recordRadius = radius;
  g_clear_error(&error);
  DrawMap();
}
