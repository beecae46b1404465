// Ids of the test-only resources in imagery_test_resources.rc.
#pragma once

#define IDP_TEST_NOT_A_PICTURE 190  // "PNG" resource holding text
#define IDP_TEST_EMPTY 191          // "PNG" resource without bytes
#define IDP_TEST_MISSING 199        // no resource has this id
