/*
 * Measures a balance rise against a baseline taken on enable; a fall leaves that baseline as it
 * was.
 */
#include "app/scene/BalanceRise.h"

#include "app/core/GameManager.h"

void BalanceRise::onEnable()
{
    before_ = balance();
    waiting_ = true;
}

void BalanceRise::onDisable()
{
    waiting_ = false;
}

void BalanceRise::update()
{
    if (!waiting_)
        return;
    const double now = balance();
    if (now <= before_)
        return;
    // Cleared first, so a wait restarted inside onRise survives.
    waiting_ = false;
    if (onRise)
        onRise(static_cast<int>(now - before_));
}

double BalanceRise::balance()
{
    return GameManager::GM ? static_cast<double>(GameManager::GM->MyGameCoin) : 0.0;
}
