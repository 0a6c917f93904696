// The "Picture size" dialog the map's and the tree view's picture saves share.
#pragma once

#include <gtk/gtk.h>

// Asks a picture's width and height, opening at the defaults: in pixels when
// pixels, else in points or millimetres (returned in points); with a check
// button labelled checkLabel when it is not NULL (*checked gives its opening
// state and takes the answer). FALSE when cancelled. A size that is no
// number above 0 is reported and asked again.
gboolean AskPictureSize(gboolean pixels, int defaultWidth, int defaultHeight,
                        const gchar* checkLabel, double& width, double& height, gboolean* checked);
