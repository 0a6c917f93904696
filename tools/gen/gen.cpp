// nef-gen: writes a native data file of generated trees whose terminals carry
// georeferenced records, for benchmarks and tests. The layout is the one NEF's
// own data writer produces (output/), so the readers see what users save.
//
// Space follows the tree: terminals are laid out in leaf order along a Hilbert
// curve over the map, and every clade owns a contiguous stretch of the curve,
// which is a compact region. Sister groups therefore split their parent's
// region in two and are disjunct, whatever the tree shape (a caterpillar gets
// compact patches instead of thin strips). A few widespread terminals throw
// part of their records into the ranges of relatives two or three levels up,
// so some removals pay.
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

enum Shape { SHAPE_BALANCED, SHAPE_CATERPILLAR, SHAPE_RANDOM };

struct Options {
  gint64 terminals = 100;
  gint64 records = 10;
  Shape shape = SHAPE_BALANCED;
  gint64 trees = 1;
  guint64 seed = 1;
  double widespread = 0.05;
  bool ages = false;
  bool fields = false;
  std::string output;
};

// Share of a widespread terminal's records thrown into its relatives' ranges.
constexpr double kStrayShare = 0.25;
// Records keep this share of a curve cell free on each side that borders
// another terminal, so neighbouring terminals stay apart on a grid.
constexpr double kMargin = 0.35;
// Map extent: two Hilbert squares side by side, west and east.
constexpr double kWest = -180.0, kEast = 180.0, kSouth = -80.0, kNorth = 80.0;

// xoshiro256**, seeded through splitmix64: the same seed gives the same file
// on every platform, unlike rand().
class Random {
 public:
  explicit Random(guint64 seed) {
    for (guint64& word : s_) {
      seed += 0x9e3779b97f4a7c15ULL;
      guint64 z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }
  guint64 Next() {
    const guint64 result = Rotl(s_[1] * 5, 7) * 9;
    const guint64 t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, 1).
  double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, bound), bound > 0.
  gint64 Below(gint64 bound) { return static_cast<gint64>(Real() * static_cast<double>(bound)); }

 private:
  static guint64 Rotl(guint64 x, int k) { return (x << k) | (x >> (64 - k)); }
  guint64 s_[4];
};

// The Hilbert curve of one square of side n (a power of 2); starts at (0, 0)
// and ends at (n - 1, 0), so two squares side by side make one path.
void Rotate(gint64 n, gint64& x, gint64& y, gint64 rx, gint64 ry) {
  if (ry == 0) {
    if (rx == 1) {
      x = n - 1 - x;
      y = n - 1 - y;
    }
    std::swap(x, y);
  }
}

void HilbertPoint(gint64 n, gint64 d, gint64& x, gint64& y) {
  x = y = 0;
  for (gint64 s = 1; s < n; s *= 2) {
    const gint64 rx = 1 & (d / 2);
    const gint64 ry = 1 & (d ^ rx);
    Rotate(s, x, y, rx, ry);
    x += s * rx;
    y += s * ry;
    d /= 4;
  }
}

gint64 HilbertIndex(gint64 n, gint64 x, gint64 y) {
  gint64 d = 0;
  for (gint64 s = n / 2; s > 0; s /= 2) {
    const gint64 rx = (x & s) > 0;
    const gint64 ry = (y & s) > 0;
    d += s * s * ((3 * rx) ^ ry);
    Rotate(n, x, y, rx, ry);
  }
  return d;
}

// The cells of the curve and which terminal owns each: terminal i owns the
// cells [Start(i), Start(i + 1)).
struct Layout {
  gint64 side = 1;   // side of one square, in cells
  gint64 cells = 2;  // both squares
  gint64 terminals = 1;

  explicit Layout(gint64 n) : terminals(n) {
    // Two cells or more per terminal: few, large cells keep the margins
    // between terminals wide.
    while (cells < 2 * n) {
      side *= 2;
      cells = 2 * side * side;
    }
  }
  gint64 Start(gint64 leaf) const { return leaf * cells / terminals; }
  gint64 Owner(gint64 cell) const { return ((cell + 1) * terminals - 1) / cells; }
  // Cell index at map column X (both squares) and row Y, or -1 off the map.
  gint64 CellAt(gint64 X, gint64 Y) const {
    if (X < 0 || Y < 0 || X >= 2 * side || Y >= side) return -1;
    return (X / side) * side * side + HilbertIndex(side, X % side, Y);
  }
  void Place(gint64 cell, gint64& X, gint64& Y) const {
    gint64 x, y;
    HilbertPoint(side, cell % (side * side), x, y);
    X = (cell / (side * side)) * side + x;
    Y = y;
  }
};

// Where a terminal's own records may fall inside one of its cells, as
// fractions of the cell.
struct Patch {
  gint64 X, Y;
  double x0, x1, y0, y1;
};

// Output with one big buffer; the generated files run to hundreds of MB.
class Writer {
 public:
  Writer(FILE* file, const char* path) : file_(file), path_(path) { buf_.reserve(kSize); }
  void Put(const char* text) { Put(text, strlen(text)); }
  void Put(const char* text, size_t len) {
    if (buf_.size() + len > kSize) Flush();
    buf_.insert(buf_.end(), text, text + len);
  }
  void PutInt(gint64 value) {
    char digits[24];
    Put(digits, FormatInt(digits, value));
  }
  // A coordinate in millionths of a degree, written as "%.6f" writes it.
  void PutMicro(gint64 micro) {
    char text[32];
    size_t len = 0;
    if (micro < 0) {
      text[len++] = '-';
      micro = -micro;
    }
    len += FormatInt(text + len, micro / 1000000);
    text[len++] = '.';
    gint64 fraction = micro % 1000000;
    for (int i = 5; i >= 0; i--) {
      text[len + i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    Put(text, len + 6);
  }
  bool Flush() {
    if (!buf_.empty() && fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) ok_ = false;
    buf_.clear();
    return ok_;
  }
  bool Close() {
    Flush();
    if (file_ != stdout) {
      if (fclose(file_) != 0) ok_ = false;
    } else if (fflush(stdout) != 0) {
      ok_ = false;
    }
    if (!ok_) fprintf(stderr, "nef-gen: cannot write %s: %s\n", path_, g_strerror(errno));
    return ok_;
  }

 private:
  static constexpr size_t kSize = 8 << 20;
  static size_t FormatInt(char* out, gint64 value) {
    char tmp[24];
    size_t len = 0;
    const bool negative = value < 0;
    guint64 v = negative ? static_cast<guint64>(-(value + 1)) + 1 : static_cast<guint64>(value);
    do {
      tmp[len++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    size_t out_len = 0;
    if (negative) out[out_len++] = '-';
    while (len) out[out_len++] = tmp[--len];
    return out_len;
  }
  FILE* file_;
  const char* path_;
  std::vector<char> buf_;
  bool ok_ = true;
};

gint64 ToMicro(double degrees) { return static_cast<gint64>(std::llround(degrees * 1e6)); }

// Writes one record at map column X + fx, row Y + fy.
void WriteRecord(Writer& out, const Layout& layout, const Options& options, gint64 X, double fx,
                 gint64 Y, double fy, const std::string& termName, gint64 serial) {
  const double lon = kWest + (static_cast<double>(X) + fx) * (kEast - kWest) / (2.0 * layout.side);
  const double lat = kSouth + (static_cast<double>(Y) + fy) * (kNorth - kSouth) / layout.side;
  out.Put("\n\t\t<SpecimenInfo>");
  if (options.fields) {
    out.Put("\n\t\t\t<name>");
    out.Put(termName.data(), termName.size());
    out.Put("</name>\n\t\t\t<collection>NEF-GEN</collection>\n\t\t\t<catalogCode>");
    out.Put(termName.data(), termName.size());
    out.Put("-");
    out.PutInt(serial);
    out.Put("</catalogCode>\n\t\t\t<collectionDate>2001-05-17</collectionDate>"
            "\n\t\t\t<collector>nef-gen</collector>");
  }
  out.Put("\n\t\t\t<Point>\n\t\t\t\t<coordinates>");
  out.PutMicro(std::min(std::max(ToMicro(lon), ToMicro(kWest)), ToMicro(kEast)));
  out.Put(",");
  out.PutMicro(std::min(std::max(ToMicro(lat), ToMicro(kSouth)), ToMicro(kNorth)));
  out.Put("</coordinates>\n\t\t\t</Point>\n\t\t</SpecimenInfo>");
}

// The terminal's cells with the free margins towards other terminals.
void TerminalPatches(const Layout& layout, gint64 leaf, std::vector<Patch>& patches) {
  patches.clear();
  for (gint64 cell = layout.Start(leaf); cell < layout.Start(leaf + 1); cell++) {
    Patch p;
    layout.Place(cell, p.X, p.Y);
    auto foreign = [&](gint64 X, gint64 Y) {
      const gint64 c = layout.CellAt(X, Y);
      return c < 0 || layout.Owner(c) != leaf;
    };
    p.x0 = foreign(p.X - 1, p.Y) ? kMargin : 0.0;
    p.x1 = foreign(p.X + 1, p.Y) ? 1.0 - kMargin : 1.0;
    p.y0 = foreign(p.X, p.Y - 1) ? kMargin : 0.0;
    p.y1 = foreign(p.X, p.Y + 1) ? 1.0 - kMargin : 1.0;
    patches.push_back(p);
  }
}

struct Clade {
  gint64 first;  // first leaf
  gint64 count;  // terminals
};

// Terminals of the first child when a clade of count terminals splits.
gint64 SplitSize(const Options& options, Random& random, gint64 count) {
  switch (options.shape) {
    case SHAPE_BALANCED:
      return (count + 1) / 2;
    case SHAPE_CATERPILLAR:
      return 1;
    case SHAPE_RANDOM:
      // The Yule process splits a clade of n uniformly into 1..n-1.
      return 1 + random.Below(count - 1);
  }
  return 1;
}

void WriteTree(Writer& out, const Options& options, gint64 treeIndex, Random& random) {
  static const char* const kShapeNames[] = {"balanced", "caterpillar", "random"};
  const Layout layout(options.terminals);
  out.Put("\n<Tree>\n\t<name>");
  out.Put(kShapeNames[options.shape]);
  out.Put(" tree ");
  out.PutInt(treeIndex);
  out.Put("</name>");

  // An explicit stack: caterpillars nest as deep as they have terminals.
  struct Frame {
    Clade clade;
    bool close;
  };
  std::vector<Frame> stack;
  std::vector<Clade> open;  // internal nodes entered and not yet closed
  std::vector<Patch> patches, borrowed;
  stack.push_back({{0, options.terminals}, false});
  gint64 nodeId = 1;
  gint64 serial = 0;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (frame.close) {
      open.pop_back();
      out.Put("\n\t</Node>");
      continue;
    }
    out.Put("\n\t<Node id=\"");
    out.PutInt(nodeId++);
    out.Put("\">");
    const Clade clade = frame.clade;
    if (clade.count > 1) {
      // Older clades hold more terminals; terminals keep age 0.
      if (options.ages) {
        out.Put("\n\t\t<age>");
        out.PutInt(clade.count);
        out.Put("</age>");
      }
      const gint64 left = SplitSize(options, random, clade.count);
      open.push_back(clade);
      stack.push_back({clade, true});
      stack.push_back({{clade.first + left, clade.count - left}, false});
      stack.push_back({{clade.first, left}, false});
      continue;
    }

    const std::string name = "T" + std::to_string(treeIndex) + "_" + std::to_string(clade.first + 1);
    out.Put("\n\t\t<name>");
    out.Put(name.data(), name.size());
    out.Put("</name>");
    TerminalPatches(layout, clade.first, patches);
    const bool widespread = !open.empty() && random.Real() < options.widespread;
    // A widespread terminal reaches two or three levels up, into the ranges
    // of its relatives there.
    Clade reach = {0, 0};
    if (widespread) {
      const size_t up = std::min<size_t>(open.size(), 2 + random.Below(2));
      reach = open[open.size() - up];
    }
    for (gint64 r = 0; r < options.records; r++) {
      serial++;
      const std::vector<Patch>* where = &patches;
      if (reach.count > 0 && random.Real() < kStrayShare) {
        gint64 relative = reach.first + random.Below(reach.count - 1);
        if (relative >= clade.first) relative++;
        TerminalPatches(layout, relative, borrowed);
        where = &borrowed;
      }
      const Patch& p = (*where)[random.Below(static_cast<gint64>(where->size()))];
      const double fx = p.x0 + (p.x1 - p.x0) * random.Real();
      const double fy = p.y0 + (p.y1 - p.y0) * random.Real();
      WriteRecord(out, layout, options, p.X, fx, p.Y, fy, name, serial);
    }
    out.Put("\n\t</Node>");
  }
  out.Put("\n</Tree>");
}

bool ParseCount(const char* text, gint64 min, gint64 max, gint64& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(text, &end, 10);
  if (!*text || *end || errno || v < min || v > max) return false;
  value = v;
  return true;
}

int Usage(const char* problem) {
  if (problem) fprintf(stderr, "nef-gen: %s\n", problem);
  fputs(
      "Usage: nef-gen [OPTION]... -o FILE\n"
      "Writes a NEF data file of generated trees with georeferenced records.\n\n"
      "  -n, --terminals N     terminals per tree (default 100)\n"
      "  -k, --records K       records per terminal (default 10)\n"
      "  -s, --shape SHAPE     balanced, caterpillar or random (default balanced)\n"
      "  -t, --trees T         number of trees (default 1)\n"
      "      --seed S          seed of the generator (default 1)\n"
      "  -w, --widespread F    share of terminals with records in an ancestor's\n"
      "                        region, from 0 to 1 (default 0.05)\n"
      "      --ages            write ages on internal nodes\n"
      "      --fields          write name, collection and other record fields\n"
      "  -o, --output FILE     output file, - for standard output\n"
      "  -h, --help            show this help\n",
      problem ? stderr : stdout);
  return problem ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    auto is = [word](const char* s, const char* l) {
      return (s && strcmp(word, s) == 0) || strcmp(word, l) == 0;
    };
    if (is("-h", "--help")) return Usage(nullptr);
    if (is(nullptr, "--ages")) {
      options.ages = true;
      continue;
    }
    if (is(nullptr, "--fields")) {
      options.fields = true;
      continue;
    }
    if (i + 1 >= argc) {
      gchar* problem = g_strdup_printf("%s needs a value", word);
      const int status = Usage(problem);
      g_free(problem);
      return status;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (is("-n", "--terminals")) {
      ok = ParseCount(value, 1, G_GINT64_CONSTANT(1) << 26, options.terminals);
    } else if (is("-k", "--records")) {
      ok = ParseCount(value, 0, G_GINT64_CONSTANT(1) << 20, options.records);
    } else if (is("-t", "--trees")) {
      ok = ParseCount(value, 1, G_GINT64_CONSTANT(1) << 20, options.trees);
    } else if (is(nullptr, "--seed")) {
      gint64 seed = 0;
      ok = ParseCount(value, 0, G_MAXINT64, seed);
      options.seed = static_cast<guint64>(seed);
    } else if (is("-s", "--shape")) {
      if (strcmp(value, "balanced") == 0) {
        options.shape = SHAPE_BALANCED;
      } else if (strcmp(value, "caterpillar") == 0) {
        options.shape = SHAPE_CATERPILLAR;
      } else if (strcmp(value, "random") == 0) {
        options.shape = SHAPE_RANDOM;
      } else {
        ok = false;
      }
    } else if (is("-w", "--widespread")) {
      char* end = nullptr;
      options.widespread = g_ascii_strtod(value, &end);
      ok = *value && !*end && options.widespread >= 0.0 && options.widespread <= 1.0;
    } else if (is("-o", "--output")) {
      options.output = value;
    } else {
      gchar* problem = g_strdup_printf("unknown option: %s", word);
      const int status = Usage(problem);
      g_free(problem);
      return status;
    }
    if (!ok) {
      gchar* problem = g_strdup_printf("bad value for %s: %s", word, value);
      const int status = Usage(problem);
      g_free(problem);
      return status;
    }
  }
  if (options.output.empty()) return Usage("no output file (-o FILE)");

  const bool toStdout = options.output == "-";
  FILE* file = toStdout ? stdout : fopen(options.output.c_str(), "wb");
  if (!file) {
    fprintf(stderr, "nef-gen: cannot open %s: %s\n", options.output.c_str(), g_strerror(errno));
    return 1;
  }
  Writer out(file, options.output.c_str());
  Random random(options.seed);
  out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Nef>");
  for (gint64 t = 1; t <= options.trees; t++) WriteTree(out, options, t, random);
  out.Put("\n\n</Nef>\n");
  return out.Close() ? 0 : 1;
}
