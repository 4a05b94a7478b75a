#pragma once

// Every message class of the system, for the components that route or handle many of them.

#include "message/CloseRequest.h"
#include "message/DeviceFound.h"
#include "message/DeviceNotFound.h"
#include "message/HelpRequest.h"
#include "message/HelpResponse.h"
#include "message/ModelIdRequest.h"
#include "message/ModelIdResponse.h"
#include "message/NextPackageRequest.h"
#include "message/NextPackageResponse.h"
#include "message/ProductInfoRequest.h"
#include "message/ProductInfoResponse.h"
#include "message/ProgressUpdate.h"
#include "message/SVNNumberRequest.h"
#include "message/SVNUpdate.h"
#include "message/StopConfirmationRequest.h"
#include "message/TextMessage.h"
#include "message/UpdateButtonDisable.h"
#include "message/UpdateButtonEnable.h"
#include "message/UpdateRequest.h"
#include "message/UpdateStatus.h"
