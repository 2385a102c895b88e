// Compiles every generated proxy and adaptor once, so that a definition the binding cannot
// serve breaks the build here rather than in the first program that uses it.
#include "proxies/ClassFactoryAdaptor.h"
#include "proxies/ClassFactoryProxy.h"
#include "proxies/IComEventAdapterAdaptor.h"
#include "proxies/IComEventAdapterProxy.h"
#include "proxies/IComGUIAdaptor.h"
#include "proxies/IComGUIProxy.h"
#include "proxies/IComHubworksAdaptor.h"
#include "proxies/IComHubworksProxy.h"
#include "proxies/IComTrayAdaptor.h"
#include "proxies/IComTrayProxy.h"
#include "interfaces/ComIdentifiers.h"

static_assert(findComClass(CLSID_ComGUI)->busName == "com.quarnel.Chronodex.Lookglass");
