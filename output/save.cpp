// The save step every writer ends with: the bytes go to a temporary file
// beside the target, which replaces the target only once all of it is on the
// disk, so a full disk or a failed write never damages the file that was there.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/biogeo.h"
#include "core/memory.h"
#include "output/out.h"

// The temporary's name keeps at most this much of the target's, so that a
// name near the system's limit still leaves room for the added part.
constexpr gsize kTempBaseMax = 200;

static void ReportSaveError(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  OnError();
}

static void ReportOpenError(const gchar* path, int code) {
  ReportSaveError(g_strdup_printf("\nUnable to open %s\n%s\n", path, g_strerror(code)));
}

static void ReportWriteError(const gchar* path, int code) {
  ReportSaveError(g_strdup_printf("\nUnable to save whole data\nFile %s\n%s\n", path, g_strerror(code)));
}

// Writes all of data to fd; 0 when done, else the errno of the failure.
static int WriteAll(int fd, const gchar* data, gsize length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and says nothing would loop forever.
    if (n == 0) return ENOSPC;
    data += n;
    length -= static_cast<gsize>(n);
  }
  return 0;
}

// A device, a pipe or a terminal cannot be replaced, only written: the bytes
// go to it directly, as they would to standard output.
static gboolean WriteInPlace(const gchar* path, const gchar* data, gsize length) {
  int fd = g_open(path, O_WRONLY | O_TRUNC, 0);
  if (fd < 0) {
    ReportOpenError(path, errno);
    return FALSE;
  }
  int code = WriteAll(fd, data, length);
  if (close(fd) != 0 && !code) code = errno;
  if (code) ReportWriteError(path, code);
  return code == 0;
}

// The file that a save to path replaces: a link is followed, so that the link
// stays and the file it points to gets the new contents. Caller frees with g_free.
static gchar* ReplacedFile(const gchar* path) {
  GStatBuf link;
  if (g_lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      gchar* copy = g_strdup(real);
      free(real);
      return copy;
    }
  }
  return g_strdup(path);
}

gboolean SaveBytes(const gchar* path, const gchar* data, gsize length) {
  g_return_val_if_fail(path != nullptr && (data != nullptr || length == 0), FALSE);
  gchar* target = ReplacedFile(path);
  GStatBuf old;
  const bool exists = g_stat(target, &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    g_free(target);
    return WriteInPlace(path, data, length);
  }
  gchar* folder = g_path_get_dirname(target);
  gchar* base = g_path_get_basename(target);
  if (strlen(base) > kTempBaseMax) base[kTempBaseMax] = '\0';
  gchar* temp = g_strdup_printf("%s%c.%s.XXXXXX", folder, G_DIR_SEPARATOR, base);
  g_free(base);
  // Created as fopen would create the target, then given the old file's mode.
  int fd = g_mkstemp_full(temp, O_WRONLY, 0666);
  gboolean saved = FALSE;
  if (fd < 0) {
    ReportOpenError(path, errno);
  } else {
    // A mode or an owner that cannot be kept is no reason to lose the save.
    if (exists) {
      fchmod(fd, old.st_mode & 07777);
      if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    }
    int code = WriteAll(fd, data, length);
    // Some file systems report a full disk only when the data is synced.
    if (!code && fsync(fd) != 0) code = errno;
    if (close(fd) != 0 && !code) code = errno;
    if (!code && g_rename(temp, target) != 0) code = errno;
    if (code) {
      g_unlink(temp);
      ReportWriteError(path, code);
    } else {
      saved = TRUE;
      // The rename itself reaches the disk with the folder.
      int dirFd = g_open(folder, O_RDONLY | O_DIRECTORY, 0);
      if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
      }
    }
  }
  g_free(temp);
  g_free(folder);
  g_free(target);
  return saved;
}

gboolean SaveText(const gchar* path, GString* text) {
  g_return_val_if_fail(path != nullptr && text != nullptr, FALSE);
  gboolean saved = SaveBytes(path, text->str, text->len);
  g_string_free(text, TRUE);
  return saved;
}

gboolean ExportFits(const gchar* path, guint64 bytes) {
  g_return_val_if_fail(path != nullptr, FALSE);
  const guint64 available = bytes > kMaxExportBytes ? 0 : GetMemoryAvailable();
  if (bytes <= kMaxExportBytes && (available == 0 || bytes <= available / 2)) return TRUE;
  gchar* size = g_format_size_full(bytes, G_FORMAT_SIZE_LONG_FORMAT);
  gchar* limit = g_format_size(bytes > kMaxExportBytes ? kMaxExportBytes : available);
  ReportSaveError(g_strdup_printf(bytes > kMaxExportBytes
                                      ? "\nUnable to save %s\nThe file would take at least %s, more than "
                                        "the %s an export may take\n"
                                      : "\nUnable to save %s\nThe file would take at least %s, more than "
                                        "half the %s of memory free\n",
                                  path, size, limit));
  g_free(size);
  g_free(limit);
  return FALSE;
}

gboolean ExportStopped(const Progress* stop) {
  UpdateOnCalculus();
  return stop && !stop->running;
}

void WriteOutLog(const gchar* path, const gchar* text) {
  g_return_if_fail(path != nullptr);
  SaveBytes(path, text ? text : "", text ? strlen(text) : 0);
}
