// Registers, under their own names, the types of the service clients that
// cross threads in queued calls. Safe to call any number of times from the
// GUI thread; the clients call it themselves, the task layer calls it at start.
#pragma once

void register_ml_service_metatypes();
