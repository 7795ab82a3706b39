#include "Foundation/Error.h"

namespace Foundation {

bool fail(Error* error, Error::Code code, std::string message, int posixError) {
    if (error) {
        error->code = code;
        error->posixError = posixError;
        error->message = std::move(message);
    }
    return false;
}

} // namespace Foundation
