#include "core/VbError.h"

ErrInfo& Err() {
    static ErrInfo current;
    return current;
}
