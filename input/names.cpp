// The forms of a taxon name that the feed's matching compares: blanks and
// underscores alike, the name without its authorship, and the key of an
// abbreviated genus. The matching itself is in feed.cpp.
#include "input/names.h"

#include <cstring>

#include "input/in.h"

// Underscores and runs of blanks as one blank, none at the ends: tree files
// write "Spheniscus_mendiculus" for "Spheniscus mendiculus". Caller frees.
gchar* LooseName(const gchar* name) {
  GString* loose = g_string_sized_new(strlen(name));
  for (const gchar* p = name; *p; ++p) {
    if (*p == '_' || IsInBlank(*p)) {
      if (loose->len && loose->str[loose->len - 1] != ' ') g_string_append_c(loose, ' ');
    } else {
      g_string_append_c(loose, *p);
    }
  }
  if (loose->len && loose->str[loose->len - 1] == ' ') g_string_truncate(loose, loose->len - 1);
  return g_string_free(loose, FALSE);
}

// The key of a name for the abbreviated-genus step, and whether its genus
// is a single letter (with or without a dot). FALSE for one-word names.
gboolean GenusKey(const gchar* looseName, GString* key, gboolean* shortened) {
  const gchar* blank = strchr(looseName, ' ');
  if (!blank || blank == looseName || !blank[1]) return FALSE;
  const gsize genus = static_cast<gsize>(blank - looseName);
  if (!g_ascii_isalpha(looseName[0])) return FALSE;
  *shortened = genus == 1 || (genus == 2 && looseName[1] == '.');
  g_string_truncate(key, 0);
  g_string_append_c(key, g_ascii_toupper(looseName[0]));
  g_string_append_c(key, '|');
  g_string_append(key, blank + 1);
  return TRUE;
}

// --- Authorship of table names ---
//
// A name is its first word (the genus) and the words after it up to the
// authorship, which begins at a word that starts with a capital, "(", "[",
// "&" or ",", has an apostrophe (d'Orbigny), is a particle of a surname (de,
// van, von ...) before a capital, or is one of "auct.", "sensu", "non",
// "nec", "hort.". A capitalised word in parentheses right before a lower-case
// epithet is a subgenus and stays. After the authorship, a rank (subsp.,
// var., f. ...) before a lower-case epithet takes the name up again, as in
// "Solanum acaule Bitter subsp. acaule". So "Spheniscus mendiculus Sundevall,
// 1871" gives "Spheniscus mendiculus", while "Solanum acaule f. acaule" is
// kept whole. A digit starts no authorship (a year only follows an author),
// and names of unnamed species ("Aus sp. A") and hybrid formulas ("Aus bus x
// Aus cus") are kept whole: cut, they would name another taxon.

gboolean WordIsOneOf(const gchar* word, std::initializer_list<const char*> list) {
  for (const char* w : list)
    if (strcmp(word, w) == 0) return TRUE;
  return FALSE;
}

static gboolean IsSurnameParticle(const gchar* word) {
  return WordIsOneOf(word, {"da", "das", "de", "del", "della", "den", "der", "des", "di", "do", "dos", "du", "ex",
                            "la", "le", "ten", "ter", "van", "von", "zu", "zur"});
}

static gboolean IsRankWord(const gchar* word) {
  return WordIsOneOf(word, {"subsp.", "ssp.", "var.", "subvar.", "f.", "fo.", "forma", "subf.", "nothosubsp.",
                            "nothovar."});
}

static gunichar FirstChar(const gchar* word) {
  gunichar c = g_utf8_get_char_validated(word, -1);
  return c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ? 0 : c;
}

static gboolean StartsUpper(const gchar* word) {
  gunichar c = FirstChar(word);
  return g_unichar_isupper(c) || g_unichar_istitle(c);
}

// A lower-case word that is no particle: an epithet.
static gboolean IsEpithet(const gchar* word) {
  return word && g_unichar_islower(FirstChar(word)) && !IsSurnameParticle(word);
}

static gboolean IsSubgenus(const gchar* word, const gchar* next) {
  gsize length = strlen(word);
  if (length < 3 || word[0] != '(' || word[length - 1] != ')' || !StartsUpper(word + 1)) return FALSE;
  for (const gchar* p = word + 1; p < word + length - 1; p = g_utf8_next_char(p))
    if (!g_unichar_isalpha(g_utf8_get_char(p)) && *p != '-') return FALSE;
  return IsEpithet(next);
}

static gboolean StartsAuthorship(const gchar* word, const gchar* next) {
  if (word[0] == '(') return !IsSubgenus(word, next);
  if (StartsUpper(word) || strchr("[&,", word[0])) return TRUE;
  if (strchr(word, '\'') || strstr(word, "\xE2\x80\x99")) return TRUE;
  if (IsSurnameParticle(word) && next && StartsUpper(next)) return TRUE;
  return WordIsOneOf(word, {"auct.", "sensu", "non", "nec", "hort."});
}

// The name without its authorship, its words joined by single blanks. Caller frees.
gchar* NameWithoutAuthor(const gchar* name) {
  gchar** words = g_strsplit_set(name, " \t\n\v\f\r", -1);
  GPtrArray* kept = g_ptr_array_new();
  for (gchar** w = words; *w; ++w)
    if (**w) g_ptr_array_add(kept, *w);
  GString* bare = g_string_sized_new(strlen(name));
  gboolean whole = FALSE;
  for (guint i = 1; i < kept->len; i++) {
    const gchar* word = static_cast<const gchar*>(kept->pdata[i]);
    const gchar* next = i + 1 < kept->len ? static_cast<const gchar*>(kept->pdata[i + 1]) : nullptr;
    if (WordIsOneOf(word, {"sp.", "sp", "spp.", "spp"}) ||
        (WordIsOneOf(word, {"x", "\xC3\x97"}) && next && StartsUpper(next)))
      whole = TRUE;
  }
  gboolean author = FALSE;
  for (guint i = 0; i < kept->len && !whole; i++) {
    const gchar* word = static_cast<const gchar*>(kept->pdata[i]);
    const gchar* next = i + 1 < kept->len ? static_cast<const gchar*>(kept->pdata[i + 1]) : nullptr;
    if (i > 0 && !author && StartsAuthorship(word, next))
      author = TRUE;
    else if (author && IsRankWord(word) && IsEpithet(next))
      author = FALSE;
    if (author) continue;
    if (bare->len) g_string_append_c(bare, ' ');
    g_string_append(bare, word);
  }
  g_ptr_array_free(kept, TRUE);
  g_strfreev(words);
  if (whole) g_string_assign(bare, name);
  return g_string_free(bare, FALSE);
}

