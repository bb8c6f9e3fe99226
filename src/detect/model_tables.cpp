/*
 * Hands callers the constant model tables by reference, without copying.
 */
#include "detect/model_tables.h"

namespace glifon {

const ModelTables& modelTables() { return kModelTables; }

}  // namespace glifon
