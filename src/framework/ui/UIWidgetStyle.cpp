/*
 * Applies styles to a widget and reapplies them as its states change. The style setters pass a
 * node through applyStyle, which evaluates its '!' entries, lets onStyleApply and the script read
 * it, and logs standard exceptions. The widget's own style stays in m_style, and updateStyle
 * builds a temporary node from the '$' blocks whose conditions hold. m_loadingStyle marks an
 * application in progress, so that a restyle requested meanwhile can be put off.
 */
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITranslator.h"
#include "framework/ui/UIWidget.h"

#include <exception>
#include <sstream>

namespace {

// Source main and tag !text give "@main: [!text]". Lua reads what follows the @ as a file name in
// its error messages.
std::string chunkName(const KSMLNodePtr& entry) { return "@" + entry->source() + ": [" + entry->tag() + "]"; }

// Keys that configure scaling, by the pass of onStyleApply they belong to. Keys whose effect is
// none are still converted, so a bad value fails the application like any other.
struct ScaleKey {
    const char* key;
    void (*apply)(UIWidget& widget, const KSMLNodePtr& entry);
};

} // namespace

// The scaling fields are private; the tables reach them through these members of the class.
struct UIWidgetScaleKeys {
    // Passing false gets the scale past an earlier m_forceScale. Setting the flag afterwards makes
    // the widget refuse the scale its parent hands down in updateScaling.
    static void scale(UIWidget& w, const KSMLNodePtr& e)
    {
        w.applyScale(e->value<Size>(), false);
        w.m_forceScale = true;
    }
    static void convertBool(UIWidget&, const KSMLNodePtr& e) { (void)e->value<bool>(); }
    static void noResize(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleNoResize = e->value<bool>(); }
    static void width(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleWidth = e->value<bool>(); }
    static void height(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleHeight = e->value<bool>(); }
    static void minimum(UIWidget& w, const KSMLNodePtr& e) { w.m_minimumScale = e->value<Size>(); }
    static void font(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleFont = e->value<bool>(); }
    // The factor multiplies the number of font steps, so 0 asks for no smaller font and any other
    // value counts as 1.
    static void fontFactor(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleFontFactor = e->value<int>() != 0 ? 1 : 0; }
    static void keepAspect(UIWidget& w, const KSMLNodePtr& e) { w.m_scaleKeepAspect = e->value<bool>(); }
    static void force(UIWidget& w, const KSMLNodePtr& e) { w.m_forceScale = e->value<bool>(); }
};

namespace {

constexpr ScaleKey kFirstPassKeys[] = {
    { "scale", &UIWidgetScaleKeys::scale },
    { "scale-padding", &UIWidgetScaleKeys::convertBool },
    { "scale-paddings", &UIWidgetScaleKeys::convertBool },
    { "scale-margin", &UIWidgetScaleKeys::convertBool },
    { "scale-margins", &UIWidgetScaleKeys::convertBool },
    { "scale-no-resize", &UIWidgetScaleKeys::noResize },
    { "scale-width", &UIWidgetScaleKeys::width },
    { "scale-height", &UIWidgetScaleKeys::height },
    { "scale-minimum", &UIWidgetScaleKeys::minimum },
    { "scale-font", &UIWidgetScaleKeys::font },
    { "scale-font-factor", &UIWidgetScaleKeys::fontFactor },
    { "scale-keep-aspect", &UIWidgetScaleKeys::keepAspect },
};

// Runs after the first table because scale sets m_forceScale: a force-scale of false then wins
// wherever it stands in the node.
constexpr ScaleKey kSecondPassKeys[] = {
    { "scale-children", &UIWidgetScaleKeys::convertBool },
    { "scale-child", &UIWidgetScaleKeys::convertBool },
    { "force-scale", &UIWidgetScaleKeys::force },
    { "scale-force", &UIWidgetScaleKeys::force },
};

template <size_t N> void applyKeys(const ScaleKey (&table)[N], UIWidget& widget, const KSMLNodePtr& styleNode)
{
    for (const KSMLNodePtr& entry : styleNode->children()) {
        for (const ScaleKey& key : table) {
            if (entry->tag() == key.key) {
                key.apply(widget, entry);
                break;
            }
        }
    }
}

} // namespace

// The clone protects the shared style, because applying a node rewrites its '!' entries and
// mergeStyle edits m_style. An unknown name leaves the current style in place.
void UIWidget::setStyle(const std::string& styleName)
{
    const KSMLNodePtr styleNode = g_ui.getStyle(styleName);
    if (!styleNode) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("unable to retrieve style '%s': not a defined style", styleName), "setStyle");
        return;
    }
    const KSMLNodePtr copy = styleNode->clone();
    applyStyle(copy);
    m_style = copy;
    updateStyle();
}

// Keeps the node itself, not a clone, so the caller's node takes on the evaluated entries and
// later merges.
void UIWidget::setStyleFromNode(const KSMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    m_style = styleNode;
    updateStyle();
}

// Applies before merging, so '!' entries reach m_style already evaluated. Without a style the
// entries take effect but are not remembered.
void UIWidget::mergeStyle(const KSMLNodePtr& styleNode)
{
    applyStyle(styleNode);
    if (m_style) {
        // The merge takes the other node's tag and source; the widget keeps naming its own style.
        const std::string tag = m_style->tag();
        const std::string source = m_style->source();
        m_style->merge(styleNode);
        m_style->setTag(tag);
        m_style->setSource(source);
    }
    updateStyle();
}

std::string UIWidget::getStyleName() const { return m_style ? m_style->tag() : std::string(); }

void UIWidget::applyStyle(const KSMLNodePtr& styleNode)
{
    if (m_destroyed || !styleNode || !styleNode->hasChildren())
        return;
    const UIWidgetPtr keep = self();
    m_loadingStyle = true;
    try {
        for (const KSMLNodePtr& entry : styleNode->children()) {
            // An entry !text with 2 + 3 becomes text with 5 in the node itself, so the readers
            // below see a plain entry and applying the node again does not evaluate it again.
            if (entry->tag().starts_with('!')) {
                g_lua.evalExpression(stdext::format("tostring(%s)", entry->rawValue()), chunkName(entry));
                const std::string result = g_lua.popStdString();
                entry->setTag(entry->tag().substr(1));
                entry->setValue(result);
            }
        }
        onStyleApply(styleNode->tag(), styleNode);
        callScriptField("onStyleApply", styleNode->tag(), styleNode);

        // Under the last policy each newly styled child takes the focus; under the first policy it
        // does so only while the parent has no focused child.
        if (m_firstOnStyle && m_parent && m_focusable && m_visible && m_enabled) {
            const Fw::AutoFocusPolicy policy = m_parent->getAutoFocusPolicy();
            if (policy == Fw::AutoFocusLast || (policy == Fw::AutoFocusFirst && !m_parent->getFocusedChild()))
                focus();
        }
        // Not reached after a throw, so the next application still counts as the first.
        m_firstOnStyle = false;
    } catch (const std::exception& e) {
        // Standard exceptions too (a number that does not parse deep in a key's parser): none
        // may leave for the main loop.
        g_logger.logWithTrace(Fw::LogError, stdext::format("failed to apply style to widget '%s': %s", m_id, e.what()), "applyStyle");
    }
    m_loadingStyle = false;
}

void UIWidget::onStyleApply(const std::string&, const KSMLNodePtr& styleNode)
{
    if (m_destroyed)
        return;
    if (const KSMLNodePtr id = styleNode->findChild("id"))
        setId(id->value<std::string>());
    parseBaseStyle(styleNode);
    parseImageStyle(styleNode);
    parseTextStyle(styleNode);
    applyKeys(kFirstPassKeys, *this, styleNode);
    applyKeys(kSecondPassKeys, *this, styleNode);
}

// "@name" compiles a script function of the widget, once, at its first application; "&name"
// evaluates an expression into a field at every application.
void UIWidget::parseScriptEntries(const KSMLNodePtr& styleNode)
{
    for (const KSMLNodePtr& entry : styleNode->children()) {
        const std::string& tag = entry->tag();
        const bool function = tag.starts_with('@');
        if (!(function && m_firstOnStyle) && !tag.starts_with('&'))
            continue;
        // The stack holds the widget, then the function or value. setField stores the latter under
        // the tag without its prefix, and the final pop removes the widget.
        g_lua.pushLuaObject(this);
        if (function)
            g_lua.compileFunction(entry->rawValue(), chunkName(entry));
        else
            g_lua.evalExpression(entry->rawValue(), chunkName(entry));
        g_lua.setField(tag.substr(1));
        g_lua.popValues(1);
    }
}

// Every word must hold, and an empty string does. For "hover !disabled" on a hovered, enabled
// widget, held and negated differ for both words, so the result is true.
bool UIWidget::stateConditionsHold(const std::string& conditions) const
{
    for (const std::string& word : stdext::split(conditions, " ")) {
        if (word.empty())
            continue;
        const bool negated = word.front() == '!';
        const int state = Fw::translateState(negated ? word.substr(1) : word);
        // An unknown name is never held.
        const bool held = state != Fw::InvalidState && hasState(state);
        if (held == negated)
            return false;
    }
    return true;
}

void UIWidget::updateStyle()
{
    if (m_destroyed)
        return;
    // A restyle requested during an application goes to the dispatcher if no event is waiting yet.
    // The captured pointer keeps the widget alive until it runs.
    if (m_loadingStyle && !m_updateStyleScheduled) {
        const UIWidgetPtr keep = self();
        g_dispatcher.addEvent([keep] {
            keep->m_updateStyleScheduled = false;
            keep->updateStyle();
        });
        m_updateStyleScheduled = true;
        return;
    }
    if (!m_style)
        return;

    const KSMLNodePtr stateStyle = KSMLNode::create();
    // Keys the previous state blocks changed get their plain values back first.
    if (m_stateStyle) {
        // If a $hover block turned a plain white red, leaving hover puts white back through this
        // loop. A key without a plain value in m_style is not restored.
        for (const KSMLNodePtr& entry : m_stateStyle->children()) {
            if (const KSMLNodePtr plain = m_style->findChild(entry->tag()))
                stateStyle->addChild(plain->clone());
        }
    }
    for (const KSMLNodePtr& entry : m_style->children()) {
        if (entry->tag().starts_with('$') && stateConditionsHold(entry->tag().substr(1)))
            stateStyle->merge(entry);
    }
    applyStyle(stateStyle);
    m_stateStyle = stateStyle;
}
