// Store read-outs for the core tests.
#include "core_fixture.h"

std::string GeoOrder() {
  std::string out;
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    out += static_cast<Term*>(geo->termLink->data)->name;
  }
  return out;
}
