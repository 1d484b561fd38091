/*
 * Puts a layer between a form's action runner and the window's own operations. A call from the
 * runner first looks up a replacement by its Op and goes on to the window when none is set, while
 * operations without an Op are passed straight through. OverrideOperation installs the layer on
 * first use and finds it again later, so replacements for different operations add up.
 */
#pragma once

// Window tests replace some of the main window's operations (the listing, the price pass, ...)
// through its action runner; the others stay the window's own.

#include <functional>
#include <memory>
#include <mutex>

#include "app/Unit1.h"
#include "service/ActionRunner.h"

namespace tzm::test
{

// The values index m_replacements, so a new one needs that array to grow with it.
enum class Op { PricePass, Listing, Delete, Settings, Add, Purge, Edit };

class OverridableOperations final : public ActionOperations
{
public:
    // Only a reference is kept, so the window's operations must outlive this object.
    explicit OverridableOperations(ActionOperations& window) : m_window(window) {}

    void Set(Op op, std::function<void()> replacement)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replacements[static_cast<int>(op)] = std::move(replacement);
    }

    void PricePass(const Action& a) override
    {
        if (!Run(Op::PricePass))
            m_window.PricePass(a);
    }
    void WaitAfterPricePass(const std::function<bool()>& quit) override
    {
        m_window.WaitAfterPricePass(quit);
    }
    std::string Listing(const Action& a) override
    {
        if (!Run(Op::Listing))
            return m_window.Listing(a);
        // A replacement returns nothing, so a replaced listing gives an empty string.
        return {};
    }
    void SettleLogin(const Action& a) override { m_window.SettleLogin(a); }
    void Add(const Action& a) override
    {
        if (!Run(Op::Add))
            m_window.Add(a);
    }
    void Delete(const Action& a) override
    {
        if (!Run(Op::Delete))
            m_window.Delete(a);
    }
    void Purge(const Action& a) override
    {
        if (!Run(Op::Purge))
            m_window.Purge(a);
    }
    void Edit(const Action& a) override
    {
        if (!Run(Op::Edit))
            m_window.Edit(a);
    }
    void Settings(const Action& a, const std::function<bool()>& stillWanted) override
    {
        if (!Run(Op::Settings))
            m_window.Settings(a, stillWanted);
    }
    void Import(bool tovakList) override { m_window.Import(tovakList); }

private:
    // The function is copied under the lock and called outside it, so a replacement may block or
    // call Set() itself without a deadlock. A Set() made during a call takes effect from the next
    // one. Returns false when nothing is set, which sends the caller to the window.
    bool Run(Op op)
    {
        std::function<void()> replacement;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            replacement = m_replacements[static_cast<int>(op)];
        }
        if (!replacement)
            return false;
        replacement();
        return true;
    }

    ActionOperations& m_window;
    std::mutex m_mutex;
    std::function<void()> m_replacements[7];
};

// Replaces one operation of the window; an empty function gives the window's own back.
inline void OverrideOperation(TForm1& form, Op op, std::function<void()> replacement)
{
    std::shared_ptr<ActionOperations> current = form.Runner().Operations();
    auto overridable = std::dynamic_pointer_cast<OverridableOperations>(current);
    if (!overridable) {
        // Wraps the window's own operations, not whatever the runner held before. Until Set()
        // below, the new layer replaces nothing.
        overridable = std::make_shared<OverridableOperations>(form.WindowOperations());
        form.Runner().ReplaceOperations(overridable);
    }
    overridable->Set(op, std::move(replacement));
}

} // namespace tzm::test
