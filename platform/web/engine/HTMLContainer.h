#pragma once

#include "platform/graphics/CGFont.h"
#include "platform/web/NSURL.h"

#include <litehtml/litehtml.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGContext;
class CGImage;

// litehtml's view of the screen: fonts, text, boxes, borders, images and list markers,
// all drawn through the drawing layer (the hdc litehtml hands back is the CGContext*).
// One per page; it resolves the page's relative addresses against the page's base URL.
class HTMLContainer : public litehtml::document_container {
public:
    static constexpr int kDefaultFontSize = 16;
    static const char* const kDefaultFontFamily;

    explicit HTMLContainer(std::shared_ptr<NSURL> baseURL);
    virtual ~HTMLContainer() = default;

    const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }
    void setViewportSize(int width, int height);

    // The page asks for an image (an absolute URL); the owner loads it and hands it back
    // through setImage (null when it failed).
    std::function<void(const std::shared_ptr<NSURL>&)> onImageNeeded;
    void setImage(const std::string& absoluteURL, std::shared_ptr<CGImage> image);
    // Images asked for and not answered yet.
    std::size_t pendingImageCount() const;
    // A link was activated: its href as written in the page.
    std::function<void(const std::string& href)> onLinkClicked;
    const std::string& caption() const { return caption_; }

    // litehtml's interface.
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct Font {
        CGFont font;
        unsigned decorations;
    };
    const Font* font(litehtml::uint_ptr handle) const;
    std::shared_ptr<NSURL> resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;
    const CGImage* image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;

    std::shared_ptr<NSURL> baseURL_;
    std::string caption_;
    int viewportWidth_ = 320, viewportHeight_ = 480;
    std::vector<std::unique_ptr<Font>> fonts_;               // handle = index + 1; deleted fonts leave a hole
    std::map<std::string, std::shared_ptr<CGImage>> images_; // absolute URL → image (null: pending or failed)
    std::map<std::string, bool> answered_;
    // Clips open in the current drawing pass, undone in reverse order.
    std::vector<CGContext*> clips_;
    CGContext* drawing_ = nullptr;
    // Set while a page is built: once true, text is no longer measured (see HTMLPage).
    const std::atomic<bool>* stop_ = nullptr;
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    friend class HTMLPage;
};
