// Reading a large data file: NEF's ReadFile against `xmllint --noout --stream`
// on the same file, and libxml2's SAX parser on the same bytes in memory with
// empty callbacks (a parser that builds nothing). Each reader runs as a child
// process, so its wall time and peak memory are its own.
//
//   bench_read [FILE]          FILE defaults to $NEF_BENCH_READ_FILE
//   bench_read --nef FILE      child: ReadFile, prints its time and counts
//   bench_read --sax FILE N    child: N SAX passes over FILE in memory
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/parser.h"

namespace {

constexpr double kMB = 1e6;

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Child: read the file into an empty store and report. The store is not freed:
// freeing is no part of reading, and the process ends at once.
int NefChild(const char* path) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  g_random_set_seed(12345);
  Progress progress = {};
  progress.running = 1;
  const double start = Now();
  const int ok = ReadFile(path, &progress);
  const double seconds = Now() - start;
  for (guint i = 0; i < HeadlessErrors()->len; i++)
    fputs(static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i)), stderr);
  printf("%d %.6f %d %d %d\n", ok, seconds, numTrees, numSpp, numGeoRefs);
  fflush(stdout);
  _exit(ok ? 0 : 1);
}

void Ignore(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
            const xmlChar**) {}
void IgnoreEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void IgnoreText(void*, const xmlChar*, int) {}

// Child: the file in memory, then passes of the SAX2 parser over it; prints
// the time of each pass.
int SaxChild(const char* path, int passes) {
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &text, &length, &error)) {
    fprintf(stderr, "bench_read: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  if (length > static_cast<gsize>(G_MAXINT)) {
    fprintf(stderr, "bench_read: %s is too large for one SAX pass\n", path);
    return 1;
  }
  xmlSAXHandler handler;
  memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = Ignore;
  handler.endElementNs = IgnoreEnd;
  handler.characters = IgnoreText;
  for (int i = 0; i < passes; i++) {
    const double start = Now();
    // xmlSAXUserParseMemory, with the option that lifts the depth limit.
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text, static_cast<int>(length));
    if (!context) return 1;
    xmlSAXHandlerPtr saved = context->sax;
    context->sax = &handler;
    context->userData = nullptr;
    xmlCtxtUseOptions(context, XML_PARSE_HUGE);
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed;
    context->sax = saved;
    xmlFreeParserCtxt(context);
    const double seconds = Now() - start;
    if (!wellFormed) {
      fprintf(stderr, "bench_read: libxml2 SAX failed on %s\n", path);
      return 1;
    }
    printf("%.6f\n", seconds);
  }
  fflush(stdout);
  _exit(0);
}

struct ChildRun {
  bool ok = false;
  double wall = 0.0;  // seconds, fork to reaping
  double peakMB = 0.0;
  double cpu = 0.0;  // user and system seconds
  std::string out;  // what the child printed
};

// Runs argv as a child process and measures it. The parent stays small, since
// a forked child starts its peak memory from the parent's size.
ChildRun RunChild(const std::vector<std::string>& args) {
  ChildRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    perror("bench_read: pipe");
    return run;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("bench_read: fork");
    return run;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execvp(argv[0], argv.data());
    fprintf(stderr, "bench_read: cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("bench_read: wait4");
    return run;
  }
  run.wall = Now() - start;
  run.peakMB = static_cast<double>(usage.ru_maxrss) * 1024.0 / kMB;  // ru_maxrss is in KiB
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Brings the file into the page cache, so no reader pays for the disk.
void WarmCache(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buf(1 << 20);
  while (read(fd, buf.data(), buf.size()) > 0) {
  }
  close(fd);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

const char* Met(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--nef") == 0) return NefChild(argv[2]);
  if (argc == 4 && strcmp(argv[1], "--sax") == 0) return SaxChild(argv[2], atoi(argv[3]));

  const char* path = argc > 1 ? argv[1] : getenv("NEF_BENCH_READ_FILE");
  if (!path || !*path) {
    fprintf(stderr, "usage: bench_read FILE (or set NEF_BENCH_READ_FILE)\n");
    return 2;
  }
  struct stat st;
  if (stat(path, &st) != 0) {
    fprintf(stderr, "bench_read: %s: %s\n", path, strerror(errno));
    return 1;
  }
  const char* repeatText = getenv("NEF_BENCH_REPEAT");
  const int repeat = std::max(1, repeatText ? atoi(repeatText) : 5);
  const double sizeMB = static_cast<double>(st.st_size) / kMB;
  const std::string self = "/proc/self/exe";
  char selfPath[4096];
  const ssize_t selfLen = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
  if (selfLen <= 0) {
    perror("bench_read: readlink");
    return 1;
  }
  selfPath[selfLen] = '\0';

  printf("== Reading a data file (%d runs of each reader, best shown; MB = 10^6 bytes)\n", repeat);
  printf("file: %s, %.1f MB\n", path, sizeMB);
  WarmCache(path);

  std::vector<double> nefWall, nefCpu, nefRead, lintWall, lintCpu;
  double nefPeak = 0.0, lintPeak = 0.0;
  int trees = 0, terms = 0, records = 0;
  for (int r = 0; r < repeat; r++) {
    const ChildRun nef = RunChild({selfPath, "--nef", path});
    int ok = 0;
    double readSeconds = 0.0;
    if (!nef.ok || sscanf(nef.out.c_str(), "%d %lf %d %d %d", &ok, &readSeconds, &trees, &terms,
                          &records) != 5 || !ok) {
      fprintf(stderr, "bench_read: NEF failed to read %s\n", path);
      return 1;
    }
    const ChildRun lint = RunChild({"xmllint", "--noout", "--stream", path});
    if (!lint.ok) {
      fprintf(stderr, "bench_read: xmllint --noout --stream failed on %s\n", path);
      return 1;
    }
    printf("run %d: NEF %.3f s (ReadFile %.3f s, CPU %.3f s), peak %.1f MB"
           " | xmllint %.3f s (CPU %.3f s), peak %.1f MB\n",
           r + 1, nef.wall, readSeconds, nef.cpu, nef.peakMB, lint.wall, lint.cpu, lint.peakMB);
    nefWall.push_back(nef.wall);
    nefCpu.push_back(nef.cpu);
    nefRead.push_back(readSeconds);
    nefPeak = std::max(nefPeak, nef.peakMB);
    lintWall.push_back(lint.wall);
    lintCpu.push_back(lint.cpu);
    lintPeak = std::max(lintPeak, lint.peakMB);
  }
  const ChildRun sax = RunChild({selfPath, "--sax", path, std::to_string(repeat)});
  std::vector<double> saxTimes;
  for (const char* p = sax.out.c_str(); *p;) {
    char* end = nullptr;
    const double t = strtod(p, &end);
    if (end == p) break;
    saxTimes.push_back(t);
    p = end;
  }
  if (!sax.ok || saxTimes.empty()) {
    fprintf(stderr, "bench_read: the libxml2 SAX pass failed on %s\n", path);
    return 1;
  }

  auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  printf("read by NEF: %d trees, %d terminals, %d records\n", trees, terms, records);
  printf("                           wall best  rate best    wall median  CPU best  peak memory\n");
  printf("NEF process                %7.3f s  %6.1f MB/s  %7.3f s    %7.3f s  %7.1f MB\n",
         best(nefWall), sizeMB / best(nefWall), Median(nefWall), best(nefCpu), nefPeak);
  printf("NEF ReadFile alone         %7.3f s  %6.1f MB/s  %7.3f s\n", best(nefRead),
         sizeMB / best(nefRead), Median(nefRead));
  printf("xmllint --noout --stream   %7.3f s  %6.1f MB/s  %7.3f s    %7.3f s  %7.1f MB\n",
         best(lintWall), sizeMB / best(lintWall), Median(lintWall), best(lintCpu), lintPeak);
  printf("libxml2 SAX2 in memory     %7.3f s  %6.1f MB/s  %7.3f s               %7.1f MB\n",
         best(saxTimes), sizeMB / best(saxTimes), Median(saxTimes), sax.peakMB);
  printf("  (empty callbacks; the text is loaded before timing, and libxml2 copies it)\n");
  const double ratio = best(nefWall) / best(lintWall);
  const double memory = nefPeak / sizeMB;
  printf("wall time NEF / xmllint:   %6.2f  (target at most 0.50: %s; median %.2f, CPU %.2f)\n",
         ratio, Met(ratio <= 0.5), Median(nefWall) / Median(lintWall),
         best(nefCpu) / best(lintCpu));
  printf("peak memory NEF / file:    %6.2f  (target below 3.00: %s)\n", memory, Met(memory < 3.0));
  printf("ReadFile rate / SAX rate:  %6.2f\n", best(saxTimes) / best(nefRead));

  // The reader pumps GUI events at every start tag; here the pump is the
  // headless one that ReadFile ran with.
  constexpr long kCalls = 100000000;
  const double start = Now();
  for (long i = 0; i < kCalls; i++) UpdateOnCalculus();
  printf("headless UpdateOnCalculus: %6.2f ns per call\n", (Now() - start) * 1e9 / kCalls);
  return 0;
}
