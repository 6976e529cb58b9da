#pragma once

// Makes TrackPadControl, MultiStateButton and LinearWheelControl known to the installed
// platform context's layout class registry, so that screen layouts can name them. Each
// context starts without them; calling again only re-registers the same factories.
void registerControlClasses();
