/*
 * Checks how links turn into absolute URLs: relative links are merged with a page's address,
 * strings that are no absolute URL give nothing, and file paths are percent-escaped on the way
 * into a URL and unescaped again by path(). Neither test fetches anything.
 */
#include "platform/web/NSURL.h"

#include <gtest/gtest.h>

TEST(NSURLTest, LinksResolveAgainstThePage)
{
    auto page = NSURL::URLWithString("http://a.example/c/d.html?x=1#top");
    ASSERT_TRUE(page);
    // The page has a path, a query and a fragment so that the links show what they keep of it:
    // "#far" keeps path and query, "?y=2" keeps the path alone, and "../f.png" climbs from /c/ to
    // the root.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#far", "http://a.example/c/d.html?x=1#far"},
        {"?y=2", "http://a.example/c/d.html?y=2"},
        {"e.html", "http://a.example/c/e.html"},
        {"../f.png", "http://a.example/f.png"},
        {"/g", "http://a.example/g"},
        {"//h.example/j", "http://h.example/j"},
        {"  spaced name.html ", "http://a.example/c/spaced%20name.html"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"https://b.example/", "https://b.example/"},
    };
    for (const auto& [link, expected] : cases) {
        auto url = NSURL::URLWithStringRelativeToURL(link, *page);
        ASSERT_TRUE(url) << link;
        EXPECT_EQ(url->absoluteString(), expected) << link;
    }
    EXPECT_FALSE(NSURL::URLWithStringRelativeToURL("a\nb", *page)) << "control characters are no part of a URL";
}

TEST(NSURLTest, AbsoluteAndFileURLs)
{
    EXPECT_FALSE(NSURL::URLWithString(""));
    EXPECT_FALSE(NSURL::URLWithString("not a url"));
    EXPECT_FALSE(NSURL::URLWithString("relative/path.html"));
    auto help = NSURL::URLWithString("HTTP://Help.Example/ostrel/iphone-help");
    ASSERT_TRUE(help);
    EXPECT_EQ(help->scheme(), "http");
    EXPECT_TRUE(help->isWebURL());
    EXPECT_EQ(help->path(), "/ostrel/iphone-help");

    auto file = NSURL::fileURLWithPath("/opt/my app/local-help/index.html");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->absoluteString(), "file:///opt/my%20app/local-help/index.html");
    EXPECT_EQ(file->path(), "/opt/my app/local-help/index.html");
    // The "b/.." pair cancels out before the path is read back.
    EXPECT_EQ(NSURL::fileURLWithPath("/a/b/../c#d.html")->path(), "/a/c#d.html") << "a # in a file name is no fragment";
}
