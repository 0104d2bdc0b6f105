using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Shop.Domain
{
    public interface IOrderRepository
    {
        Task<Order?> FindAsync(Guid id, CancellationToken cancellationToken = default);

        Task<IReadOnlyList<Order>> ForCustomerAsync(string customerId, CancellationToken cancellationToken = default);

        Task SaveAsync(Order order, CancellationToken cancellationToken = default);
    }
}
