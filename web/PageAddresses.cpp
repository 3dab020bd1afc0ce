/*
 * Joins fixed page paths, some with a query value, to the configured host through one helper, so
 * the scheme and host are put together in a single place. ServerHost, UserType and UserId are read
 * anew by the calls that use them; a text answered earlier does not follow a later change.
 */
#include "web/PageAddresses.h"

#include "platform/CLocale.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

namespace {

std::string PageUrl(const std::string& pathAndQuery)
{
    // No '/' is put between host and path, so the path must bring its own. While ServerHost is
    // empty the result names no host.
    return "http://" + ServerHost + pathAndQuery;
}

} // namespace

std::string GetModelInfoUrl(int modelId)
{
    return PageUrl(Platform::FormatC("/pub/product/303/info.htm?modelId=%d", modelId));
}

std::string GetAnonymUrl()
{
    return PageUrl("/pub/user/anonym.action?type=" + UserType);
}

std::string GetHelpUrlByType(const std::string& type)
{
    return PageUrl("/pub/help/index.htm?type=" + type);
}

std::string GetLoadPageUrl()
{
    return PageUrl("/pub/load/305/index.htm");
}

std::string GetProductPageUrl()
{
    return PageUrl("/pub/product/303/index.htm");
}

std::string GetDrawHouseUrl()
{
    return PageUrl("/pub/load/drawhouse.htm");
}

std::string GetRadiosityHelpUrl()
{
    return PageUrl("/pub/help/lumasolv.htm");
}

std::string GetLoginUrl()
{
    return PageUrl("/pub/user/login.action");
}

std::string GetRegisterUrl()
{
    return PageUrl("/pub/user/register.action");
}

std::string GetSaveDesignUrl(int designHouseId)
{
    return PageUrl(Platform::FormatC("/pub/design/save.action?design_house_id=%d", designHouseId));
}

std::string GetCostUrl()
{
    return PageUrl("/pub/design/303/cost.action");
}

std::string GetHouseIndexUrl()
{
    return PageUrl("/pub/house/index.action");
}

std::string GetModelRoomUrl()
{
    return PageUrl("/pub/modelroom/index.htm");
}

std::string GetStoreRoomUrl()
{
    // UserId is tested at each call, so a change of it shows in the next answer; 0 and negative
    // ids both lead to the tips page.
    return PageUrl(UserId > 0 ? "/pub/design/303/my.action" : "/pub/design/303/tips.action");
}

std::string GetHelpUrl()
{
    return PageUrl("/pub/help/index.htm");
}

std::string GetDrawHelpUrl()
{
    return PageUrl("/pub/help/drawhelp.htm");
}

std::string GetLoadHelpUrl()
{
    return PageUrl("/pub/help/loadhelp.htm");
}

std::string GetNewPlayUrl()
{
    return PageUrl("/pub/help/newplay.htm");
}
