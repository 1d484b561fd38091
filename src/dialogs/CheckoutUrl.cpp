/*
 * Joins fixed query text around the arguments; host and account go in exactly as given, so the
 * caller must pass them in a form that fits a URL.
 */
#include "dialogs/CheckoutUrl.h"

#include "service/FormEncoding.h"

namespace tzm
{

std::string CheckoutUrl(std::string_view paymentHost, std::string_view payeeAccount,
                        std::string_view userName)
{
    std::string url = "https://";
    url += paymentHost;
    url += "/cgi-bin/webscr?cmd=_xclick&business=";
    url += payeeAccount;
    url += "&undefined_quantity=1&item_name=Tovak+1+year+Mirror+Service+payment+from+";
    url += FormEncode(userName);
    url += "+id7309&amount=6.00&currency_code=USD";
    return url;
}

} // namespace tzm
