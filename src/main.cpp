/*
 * Passes the run's status through zend, which can turn success into failure.
 */
#include "output.h"
#include "platform.h"
#include "records.h"

int main()
{
    platstart();
    return zend(zephral());
}
