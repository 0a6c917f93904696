// Telling a data file's format by its content, and the readers of the text
// formats. Internal to input/; the readers' public face is parser.h.
#pragma once

#include <glib.h>

#include "core/progress.h"
#include "input/in.h"

// DATA_UNREAD: the text could not be made UTF-8 (the message is shown).
enum DataFormat { DATA_XML, DATA_NEXUS, DATA_NEWICK, DATA_UNKNOWN, DATA_UNREAD };

// --- format.cpp ---
// The format of the text loaded into in: XML when IsXMLFile takes it (the
// stream is then left where the driver starts); Nexus when its first word is
// "#NEXUS" or, without it, when it has a "BEGIN TREES;" command; Newick when
// its first character after blanks and comments is '(' (or a label right
// before one). Plain text is made UTF-8 (ConvertInStreamToUTF8) and the
// stream rewound.
DataFormat DetectDataFormat(InStream* in);
// "\nFile %s format is unknown\n..." naming the formats ReadFile takes, shown.
void ShowUnknownDataFormat(const gchar* path);

// --- newick.cpp ---
// Read the trees of a Newick or Nexus text from the stream's position into
// the store. 1 when the whole text was read; on a failure the message is
// shown, and the trees completed before it stay.
int ReadNewickText(InStream* in, Progress* progress);
int ReadNexusText(InStream* in, Progress* progress);
