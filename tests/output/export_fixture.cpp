// Export test fixture.
#include "output/export_fixture.h"

#include <glib/gstdio.h>

#include "input/parser.h"

namespace exportfix {

// Uses the length read, so bytes after a NUL are kept. An empty file and an unreadable one both
// give "".
std::string Contents(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string result(text, length);
  g_free(text);
  return result;
}

// The command goes through /bin/sh -c, so callers must quote paths that hold spaces or characters
// such as &. Returns -1 when the shell cannot be started or is ended by a signal.
int RunCommand(const std::string& command, std::string& out) {
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                   const_cast<gchar*>(command.c_str()), nullptr};
  gchar *so = nullptr, *se = nullptr;
  gint status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &so, &se, &status, &error)) {
    out = error->message;
    g_error_free(error);
    return -1;
  }
  out = std::string(so ? so : "") + (se ? se : "");
  g_free(so);
  g_free(se);
  return g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Only the script is quoted, so it reaches python3 as one argument; args is pasted unchanged for
// the shell to split.
int RunPython(const std::string& script, const std::string& args, std::string& out) {
  gchar* quoted = g_shell_quote(script.c_str());
  int status = RunCommand(std::string("/usr/bin/python3 -c ") + quoted + " " + args, out);
  g_free(quoted);
  return status;
}

// One line per tree. With what = 0, ((a,b),c) with unnamed inner nodes gives "tree -: [  2] [  2]
// [a  0] [b  0] [c  0]", the number being the count of children.
std::string DescribeStore(int what) {
  const bool records = what & DESCRIBE_RECORDS;
  std::string out;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    out += std::string("tree ") + (tree->name && (what & DESCRIBE_TREE_NAMES) ? tree->name : "-") + ":";
    for (guint i = 0; i < tree->nodes->len; i++) {
      GNode* gnode = NodeAt(tree, static_cast<int>(i));
      Node* node = NodeOf(gnode);
      out += std::string(" [") + (node->name ? node->name : "") + " " +
             (what & DESCRIBE_AGES ? std::to_string(node->age) : "") + " " +
             std::to_string(g_node_n_children(gnode)) + "]";
      if (!records || !node->term) continue;
      for (GList* g = node->term->firstGeo; g; g = g->next) {
        GeoRef* geo = static_cast<GeoRef*>(g->data);
        // firstGeo is a link in a list that runs on into other terminals' records, so a change of
        // termLink marks the end of this terminal's run.
        if (geo->termLink != node->term->link) break;
        gchar* pos = g_strdup_printf(" %.6f,%.6f", geo->lon, geo->lat);
        out += pos;
        g_free(pos);
      }
    }
    out += "\n";
  }
  return out;
}

int CountFeatures(const std::string& path) {
  std::string out;
  if (RunCommand("ogrinfo -ro -al -so " + path, out) != 0) return -1;
  int total = 0;
  // 15 is the length of "Feature Count: ": atoi reads the number just after it, and the search
  // resumes there for the next layer.
  for (size_t at = 0; (at = out.find("Feature Count: ", at)) != std::string::npos; at += 15)
    total += atoi(out.c_str() + at + 15);
  return total;
}

// Replaces the whole flags word and the partial child. To keep earlier bits, a caller passes them
// in again.
void SetFlags(GNode* gnode, guint16 flags, Node* partialChild) {
  Recons* rec = NodeOf(gnode)->rec;
  ASSERT_NE(rec, nullptr);
  rec->flags = flags;
  rec->partialChild = partialChild;
}

void ExportTest::ExpectGolden(const char* file, const char* golden) {
  std::string text = Contents(Path(file));
  // The temporary folder has a new name in each test, so its path would never match a stored file.
  for (size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "OUT");
  std::string goldenPath = DataPath("output/golden/") + golden;
  // An existing golden file is never overwritten: to renew one, delete it and run with the
  // variable set.
  if (!g_file_test(goldenPath.c_str(), G_FILE_TEST_EXISTS) && g_getenv("NEF_WRITE_GOLDEN"))
    g_file_set_contents(goldenPath.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
  EXPECT_EQ(Contents(goldenPath), text) << file << " differs from " << golden;
}

void ExportTest::SetUp() {
  GridTest::SetUp();
  gchar* made = g_dir_make_tmp("nef-export-XXXXXX", nullptr);
  dir = made;
  g_free(made);
}

// g_rmdir removes only an empty folder, so the files go first. Subfolders are not descended into.
void ExportTest::TearDown() {
  GDir* folder = g_dir_open(dir.c_str(), 0, nullptr);
  if (folder) {
    while (const gchar* name = g_dir_read_name(folder)) g_remove((dir + "/" + name).c_str());
    g_dir_close(folder);
  }
  g_rmdir(dir.c_str());
  GridTest::TearDown();
}

bool ExportTest::Read(const char* name) {
  Progress progress{};
  progress.running = 1;
  return ReadFile(DataPath(name).c_str(), &progress) == 1;
}

// The grid is laid after reading because it is built from the records in the store. FALSE means
// either the read failed or no grid came of it.
bool ExportTest::ReadWithGrid(const char* name) {
  if (!Read(name)) return false;
  CreateGrid();
  return GetGridState();
}

}  // namespace exportfix
