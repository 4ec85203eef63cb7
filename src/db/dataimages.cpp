/*
 * Passes the same Tdatahaupt to all six area objects at construction.
 */
#include "dataimages.h"

namespace orv {

Tdataimages::Tdataimages(Tdatahaupt& haupt)
    : store_(haupt), read_(haupt), edit_(haupt), lists_(haupt), keywords_(haupt), similar_(haupt) {}

} // namespace orv
