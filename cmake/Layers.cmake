# The layers from the bottom up. Each may include its own folder and the
# folders below it, nothing above: the build gives every layer an include
# folder that holds only those, so an include that runs up a layer is not
# found, and CheckLayers.cmake names each such include before the compiler
# does. Only the windows (app, gui, map, treeview) see the toolkit and the
# whole tree.
set(NEF_ENGINE_LAYERS core grid analysis barriers output input)
set(NEF_LAYERS ${NEF_ENGINE_LAYERS} commands tools)
set(nef_below "")
foreach(nef_layer ${NEF_LAYERS})
  list(APPEND nef_below ${nef_layer})
  set(NEF_LAYER_SEES_${nef_layer} ${nef_below})
endforeach()
# nef-batch draws the figures the windows save: their display-free headers.
set(NEF_LAYER_FILES_tools map/figure.h map/projection.h treeview/figure.h)
