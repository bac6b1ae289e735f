#pragma once

#include <QString>

#include <chrono>

namespace zorva::mail {

// A time limit as the wire's error descriptions give it: "30", "0.4".
inline QString secondsText(std::chrono::milliseconds time)
{
    return QString::number(std::chrono::duration<double>(time).count(), 'g', 3);
}

} // namespace zorva::mail
