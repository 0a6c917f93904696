// The parameter page: what typed values Apply takes, what it refuses and
// leaves, what it logs, and the Use time check.
#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"

namespace {

// Tests the parameter page by typing into mainData's widgets, calling the Apply and Cancel
// handlers directly and comparing the entries, the shared params record and the log. Apply carries
// the page into params; Cancel carries params back into the entries, which is also how tests
// refresh the page after changing params by hand. Both the record and the widgets are global and
// outlive a test, so TearDown resets them for the next one.
std::string Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

void Type(GtkWidget* entry, const char* text) { gtk_entry_set_text(GTK_ENTRY(entry), text); }

void Check(GtkWidget* toggle, gboolean on) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on);
}

class ParamPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    StartBioGeo();
    // Cancel leaves the check boxes alone, so they are cleared by hand. The Cancel that follows
    // refreshes the entries, and must come after StartBioGeo or it would show the finished test's
    // values.
    for (GtkWidget* w : {mainData.partialCheck, mainData.fracCostCheck, mainData.useTimeCheck,
                         mainData.fracTimeCheck})
      Check(w, FALSE);
    OnButtonCancel(nullptr, nullptr);
    ShowBanner();
  }

  // Apply as the button does; returns what it added to the log.
  static std::string Apply() {
    std::string before = LogText();
    OnButtonApply(nullptr, nullptr);
    std::string after = LogText();
    // The substr below is right only if the log grew at its end, so the old text must still be its
    // prefix.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    return after.substr(before.size());
  }
};

// Pointers to members let one table cover different entries and fields. The overlap is typed as a
// percentage and stored as a fraction: "25" is shown as 25.0000 and kept as 0.25.
struct TypedCase {
  const char* name;
  GtkWidget* MainData::*entry;
  const char* typed;
  const char* shownAfter;
  double Params::*field;
  double value;
};

TEST_F(ParamPageTest, TypedNumbersOutOfRangeOrUnreadableLeaveTheOldValue) {
  const TypedCase cases[] = {
      {"removal below 1 is 0", &MainData::distCostEntry, "0.5", "0.0000", &Params::removalCost, 0.0},
      {"removal taken", &MainData::distCostEntry, "3.25", "3.2500", &Params::removalCost, 3.25},
      {"removal unreadable", &MainData::distCostEntry, "abc", "1.0000", &Params::removalCost, 1.0},
      {"removal empty", &MainData::distCostEntry, "", "1.0000", &Params::removalCost, 1.0},
      {"overlap taken", &MainData::overlapEntry, "25", "25.0000", &Params::maxOverlap, 0.25},
      {"overlap 100", &MainData::overlapEntry, "100", "0.0000", &Params::maxOverlap, 0.0},
      {"overlap negative", &MainData::overlapEntry, "-1", "0.0000", &Params::maxOverlap, 0.0},
      {"partial negative", &MainData::partialCostEntry, "-2", "1.0000", &Params::partialRemovalCost,
       1.0},
      {"partial zero", &MainData::partialCostEntry, "0", "0.0000", &Params::partialRemovalCost, 0.0},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the defaults, so a refused text must fall back to 1.0000 and not to
    // the 3.25 an earlier case stored.
    StartBioGeo();
    OnButtonCancel(nullptr, nullptr);
    Type(mainData.*c.entry, c.typed);
    Apply();
    EXPECT_EQ(Text(mainData.*c.entry), c.shownAfter);
    EXPECT_EQ(params.*c.field, c.value);
  }
}

TEST_F(ParamPageTest, ApplyLogsOnlyAChangeAndClearsTheOrConstraint) {
  params.removalFlags = REMOVAL_OR_CONSTRAINED;
  EXPECT_EQ(Apply(), "");
  EXPECT_EQ(params.removalFlags, 0);
  Type(mainData.distCostEntry, "2");
  Check(mainData.partialCheck, TRUE);
  // One change logs the whole set: the partial cost and the overlap are listed although only the
  // removal cost and the check box differ.
  EXPECT_EQ(Apply(),
            "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 2.0000"
            "\nOverlap set to 0.0000\nUsing partial removal");
  EXPECT_EQ(params.removalFlags, REMOVAL_PARTIAL);
  EXPECT_EQ(Apply(), "") << "the same page again changes nothing";
}

TEST_F(ParamPageTest, UseTimeStaysOffWithoutAMaximumTime) {
  Check(mainData.useTimeCheck, TRUE);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.useTimeCheck)));
  // The entry is not touched, so the check has to go by params.maxTime and not by the text on the
  // page.
  params.maxTime = 40;
  Check(mainData.useTimeCheck, TRUE);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.useTimeCheck)));
}

TEST_F(ParamPageTest, TimeLagNeverPassesTheMaximumTime) {
  params.maxTime = 40;
  params.timeSpan = 40;
  OnButtonCancel(nullptr, nullptr);
  Check(mainData.useTimeCheck, TRUE);
  // Each step starts from what the last one left. After the second, the span is 40 - 30 = 10; the
  // third lowers the maximum to 20, which cuts the lag to 20 and the span to 0.
  struct Step {
    const char *maxTime, *lag, *maxTimeAfter, *lagAfter;
  } steps[] = {
      {"40", "50", "40", "0"},   // a lag above the maximum is refused
      {"40", "30", "40", "30"},  // taken
      {"20", "30", "20", "20"},  // a lower maximum pulls the lag down
      {"0", "x", "20", "20"},    // a maximum of 0 and an unreadable lag are refused
  };
  // Overwritten by every step, so after the loop it holds only what the last Apply logged.
  std::string said;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.maxTime) + "/" + s.lag);
    Type(mainData.maxTimeEntry, s.maxTime);
    Type(mainData.timeLagEntry, s.lag);
    said = Apply();
    EXPECT_EQ(Text(mainData.maxTimeEntry), s.maxTimeAfter);
    EXPECT_EQ(Text(mainData.timeLagEntry), s.lagAfter);
    EXPECT_EQ(params.timeSpan, params.maxTime - params.maxTimeLag);
    EXPECT_LE(params.maxTimeLag, params.maxTime);
  }
  // Refused with nothing changed, the reasons are in the log at once.
  EXPECT_NE(said.find("Max time: \"0\" is not a whole number of 1 or more; 20 kept"), std::string::npos) << said;
  EXPECT_NE(said.find("Max time lag: \"x\" is not a whole number"), std::string::npos) << said;
}

TEST_F(ParamPageTest, CancelShowsParamsAgainAndKeepsTheChecks) {
  params.maxTime = 12;
  params.maxOverlap = 0.125;
  Type(mainData.distCostEntry, "7");
  Type(mainData.overlapEntry, "junk");
  Check(mainData.fracCostCheck, TRUE);
  // Without data the Execute button cannot be pressed.
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mainData.searchButton));
  // Rewrites the entries from params without reading them: the typed 7 and "junk" are lost, and
  // 0.125 comes back as 12.5000.
  OnButtonCancel(nullptr, nullptr);
  EXPECT_EQ(Text(mainData.distCostEntry), "1.0000");
  EXPECT_EQ(Text(mainData.overlapEntry), "12.5000");
  EXPECT_EQ(Text(mainData.maxTimeEntry), "12");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mainData.fracCostCheck)));
}

}  // namespace
