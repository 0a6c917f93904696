// Forms of taxon names for matching a record's name to a terminal. Internal
// to input/; every function returns a new string the caller frees with
// g_free, unless said otherwise.
#pragma once

#include <glib.h>

#include <initializer_list>

// Underscores and runs of blanks as one blank, none at the ends.
gchar* LooseName(const gchar* name);
// The name without its authorship, its words joined by single blanks
// ("Spheniscus mendiculus Sundevall, 1871" gives "Spheniscus mendiculus").
gchar* NameWithoutAuthor(const gchar* name);
// The key of a loose name for the abbreviated-genus step ("A|aerosus" for
// "Akodon aerosus" and "A. aerosus") into key, and whether its genus is a
// single letter (with or without a dot); FALSE for one-word names.
gboolean GenusKey(const gchar* looseName, GString* key, gboolean* shortened);
// TRUE when word is one of list.
gboolean WordIsOneOf(const gchar* word, std::initializer_list<const char*> list);
