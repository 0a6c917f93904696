// The record browser opened from the Edit menu: where it opens, stepping
// through every record, read-only and editable modes, applying edits,
// deleting, and a close box that does nothing.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "gui/command_support.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

// Drives the record browser through its real menu item and buttons on a file of nine records, then
// checks what its entries show and what ends up in the record store. The helpers look the window
// up by title on each call, so none of them keeps a pointer to a browser that has been closed. The
// fixture loads the data before a test and destroys a browser left open before the base class
// closes that data.
const std::string kThreeTrees = std::string(NEF_TEST_DATA) + "/gui/three-trees.xml";
const char* const kEntries[] = {"Terminal", "Record name", "Latitude", "Longitude", "Collection", "Catalogue code",
                                "Url", "Reference", "Identified by", "Sample date", "Collector"};

GtkWidget* Browser() { return FindWindowTitled("Record browser"); }

std::string Field(const char* label) { return EntryText(LabelledEntry(Browser(), label)); }

// ASSERT_NE leaves only this function, so a missing button records a failure and the calling test
// goes on. The events are drained so that the click's effects, such as a closed window, are there
// when the caller looks.
void Click(const char* stock) {
  GtkWidget* button = StockButton(Browser(), stock);
  ASSERT_NE(button, nullptr) << stock;
  gtk_button_clicked(GTK_BUTTON(button));
  DrainEvents();
}

bool Editable(const char* label) { return gtk_editable_get_editable(GTK_EDITABLE(LabelledEntry(Browser(), label))); }

class BrowserTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    OpenData(kThreeTrees);
  }
  void TearDown() override {
    // A test that fails half-way can leave the modal browser open; it has to go before the base
    // class closes the data that its records belong to.
    if (GtkWidget* browser = Browser()) gtk_widget_destroy(browser);
    // The check item outlives the test, so it is switched off here and the next test starts
    // read-only.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mainData.hotMouseItem), FALSE);
    CommandTest::TearDown();
  }
  static void OpenBrowser(gboolean editable) {
    // The switch must be set before the item is activated, as it decides the mode in which the
    // window opens.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mainData.hotMouseItem), editable);
    ActivateItem("_Georeference browser");
    ASSERT_NE(Browser(), nullptr);
  }
};

TEST_F(BrowserTest, ReadOnlyBrowserStepsThroughEveryRecordAndOnlyCloseEndsIt) {
  OpenBrowser(FALSE);
  GtkWidget* browser = Browser();
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(browser)));
  // The root is no terminal: the first record of all.
  EXPECT_EQ(Field("Terminal"), "alpha");
  EXPECT_EQ(Field("Latitude"), "10.5000");
  EXPECT_EQ(Field("Longitude"), "-60.5000");
  EXPECT_EQ(Field("Collection"), "");
  // Kept to look at: the layout of the read-only browser.
  DrainEvents();
  // A NULL pixbuf only skips the picture; the test does not fail for it.
  if (GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, browser->window, nullptr, 0, 0, 0, 0,
                                                     browser->allocation.width, browser->allocation.height)) {
    g_mkdir_with_parents(NEF_ARTEFACTS, 0755);
    gdk_pixbuf_save(shot, NEF_ARTEFACTS "/record-browser.png", "png", nullptr, nullptr);
    g_object_unref(shot);
  }
  for (const char* label : kEntries) EXPECT_FALSE(Editable(label)) << label;
  EXPECT_FALSE(Sensitive(StockButton(browser, GTK_STOCK_APPLY)));
  EXPECT_FALSE(Sensitive(StockButton(browser, GTK_STOCK_DELETE)));

  // Forward across the terminals to the last record, then back to the first.
  std::vector<std::string> seen = {Field("Terminal")};
  EXPECT_FALSE(Sensitive(StockButton(browser, GTK_STOCK_GO_BACK)));
  while (Sensitive(StockButton(browser, GTK_STOCK_GO_FORWARD))) {
    Click(GTK_STOCK_GO_FORWARD);
    seen.push_back(Field("Terminal"));
  }
  // Terminals with two records appear twice: alpha, gamma and epsilon give six entries, beta,
  // delta and zeta three, which makes the nine of numGeoRefs.
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha", "alpha", "beta", "gamma", "gamma", "delta", "epsilon",
                                            "epsilon", "zeta"}));
  EXPECT_TRUE(Sensitive(StockButton(browser, GTK_STOCK_GO_BACK)));
  // Nine records seen mean eight steps back, hence the start at 1.
  for (size_t i = 1; i < seen.size(); i++) Click(GTK_STOCK_GO_BACK);
  EXPECT_FALSE(Sensitive(StockButton(browser, GTK_STOCK_GO_BACK)));
  EXPECT_EQ(Field("Longitude"), "-60.5000");

  // The window's close box does nothing; Close does.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
  event->any.window = GDK_WINDOW(g_object_ref(browser->window));
  // TRUE means that a handler took the event; GTK destroys a window on a delete event only when
  // none does.
  EXPECT_TRUE(gtk_widget_event(browser, event));
  gdk_event_free(event);
  DrainEvents();
  EXPECT_EQ(Browser(), browser);
  Click(GTK_STOCK_CLOSE);
  EXPECT_EQ(Browser(), nullptr);
  EXPECT_EQ(numGeoRefs, 9);
}

TEST_F(BrowserTest, OpensOnTheActiveTerminalsFirstRecord) {
  // Pre-order from the root: the inner node, alpha, beta, gamma.
  for (int i = 0; i < 4; i++) gtk_button_clicked(GTK_BUTTON(mainData.nextNodeButton));
  ASSERT_EQ(EntryText(mainData.nodeEntry), "gamma");
  OpenBrowser(FALSE);
  EXPECT_EQ(Field("Terminal"), "gamma");
  EXPECT_EQ(Field("Latitude"), "0.5000");
  EXPECT_EQ(Field("Longitude"), "-60.5000");
}

TEST_F(BrowserTest, EditableBrowserAppliesValidCoordinatesAndTexts) {
  OpenBrowser(TRUE);
  for (const char* label : kEntries) EXPECT_EQ(Editable(label), std::string(label) != "Terminal") << label;
  // The head of the list is the alpha record the browser opens on. Holding its pointer across
  // Apply shows that the record is changed in place.
  GeoRef* geo = static_cast<GeoRef*>(geoRefs->data);
  GtkWidget* browser = Browser();
  SetEntryText(browser, "Latitude", "30");
  SetEntryText(browser, "Longitude", "180");  // out: the old longitude stays
  SetEntryText(browser, "Record name", "alpha one");
  SetEntryText(browser, "Collection", "MCZ");
  SetEntryText(browser, "Sample date", "1999");
  Click(GTK_STOCK_APPLY);
  EXPECT_EQ(Browser(), nullptr);
  EXPECT_DOUBLE_EQ(geo->lat, 30.0);
  EXPECT_DOUBLE_EQ(geo->lon, -60.5);
  // The inclination is counted from the pole, 90 - 30 = 60, so applying a latitude must renew this
  // derived angle too.
  EXPECT_DOUBLE_EQ(geo->inclination, 60.0);
  EXPECT_STREQ(geo->name, "alpha one");
  EXPECT_STREQ(geo->collection, "MCZ");
  EXPECT_STREQ(geo->collectionDate, "1999");

  // A cleared latitude keeps the new one; a longitude of 10 gives azimuth 190.
  OpenBrowser(TRUE);
  SetEntryText(Browser(), "Latitude", "");
  SetEntryText(Browser(), "Longitude", "10");
  SetEntryText(Browser(), "Collection", "");
  Click(GTK_STOCK_APPLY);
  EXPECT_DOUBLE_EQ(geo->lat, 30.0);
  // The azimuth is the longitude shifted by 180: 10 + 180 = 190.
  EXPECT_DOUBLE_EQ(geo->azimuth, 190.0);
  EXPECT_STREQ(geo->collection, "MCZ") << "an empty entry never clears a field";
}

TEST_F(BrowserTest, DeleteRemovesTheRecordWithoutAQuestion) {
  OpenBrowser(TRUE);
  // Two steps are needed because alpha has two records; the second step reaches beta.
  Click(GTK_STOCK_GO_FORWARD);
  Click(GTK_STOCK_GO_FORWARD);
  ASSERT_EQ(Field("Terminal"), "beta");
  Click(GTK_STOCK_DELETE);
  EXPECT_EQ(Browser(), nullptr);
  EXPECT_EQ(numGeoRefs, 8);
  // This was beta's only record, so both the count and the head of its own list must be cleared.
  EXPECT_EQ(GetTermFromName("beta")->numGeo, 0);
  EXPECT_EQ(GetTermFromName("beta")->firstGeo, nullptr);
  EXPECT_EQ(FindDialog(GTK_TYPE_MESSAGE_DIALOG), nullptr);
}

}  // namespace
