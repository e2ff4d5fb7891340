/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "src/document/keeper_access.h"

vel::keeper_access::~keeper_access() = default;
