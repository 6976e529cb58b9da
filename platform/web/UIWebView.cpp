/*
 * Makes web views through the current page engine, turning a null view into an exception.
 */
#include "platform/web/UIWebView.h"

#include "platform/web/WebPageEngine.h"

#include <stdexcept>

std::shared_ptr<UIWebView> UIWebView::create(CGRect frame)
{
    auto view = WebPageEngine::current().makeView(frame);
    if (!view)
        throw std::runtime_error("the web page engine made no view");
    return view;
}
