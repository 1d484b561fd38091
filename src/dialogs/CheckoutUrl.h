#pragma once

#include <string>
#include <string_view>

namespace tzm
{

// The payment site's checkout page for one year of the mirror service. The user name is
// form-encoded, so whatever was typed stays inside the item name: it cannot add a parameter or
// a fragment.
std::string CheckoutUrl(std::string_view paymentHost, std::string_view payeeAccount,
                        std::string_view userName);

} // namespace tzm
